#pragma once
// The heaviest board the game shows: the main scene resumed on a saved board of eleven full
// columns (77 numbered blocks and 11 pickups), with a volley of balls fired into it.
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace salvo::bench {

inline constexpr float kFrameTime = 1.0f / 60.0f;
inline constexpr int kColumns = 11, kBlocksPerColumn = 7;

/// A saved board: the 121 cells x 0..40 and y -20..20, the newest `columns` columns (from x = 40
/// leftwards) each one pickup and seven blocks, the others empty.
struct SavedBoard {
    std::vector<std::pair<std::string, int>> cells;  // every one of the 121 keys, 0 for empty
    int level = 100, balls = 100;
};
SavedBoard worstSavedBoard(int columns = kColumns);

class WorstBoard {
public:
    /// The main scene on a store holding the saved board (on `file`, or in memory), run until its
    /// pieces are rebuilt and at rest. `ballSize` is the stored "Size" (0.25 by default, 0.025 to 0.4).
    explicit WorstBoard(float ballSize = 0.25f, int columns = kColumns, std::unique_ptr<StoreFile> file = nullptr);
    Scene& scene() { return *scene_; }

    /// Takes away the balls in flight, gives every block its saved hit points back and fires
    /// `count` balls from a grid left of the board, up and to the right at the launcher's speed.
    void volley(int count);
    int ballsInFlight() const;
    int blocks() const;
    int pickups() const;

private:
    std::unique_ptr<Scene> scene_;
    std::vector<std::pair<ObjectRef, int>> hitPoints_;
    float ballSize_;
};

}  // namespace salvo::bench
