#pragma once
// The board's juice: a flash on each hit, a burst of shards in the block's colour when it breaks,
// a "+1" that flies from a collected pickup to the ball count, a flourish at each new level and
// pickups that pulse. Looks only: it watches the pieces and the controller and changes no rule.
#include <cstdint>
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace salvo {

class Effects : public Behaviour {
public:
    ObjectRef Create;
    ObjectRef countAt;                     ///< where a "+1" flies to: the ball count by the launcher
    ObjectRef flourish;                    ///< the canvas label of a new level
    ObjectRef levelLabel;                  ///< the level number on the side panel, which pops with it
    const Template* breakSound = nullptr;  ///< a block breaking, while the sound switch is on
    const Template* levelSound = nullptr;  ///< a new level, likewise
    int bursts = 0, flashes = 0, pluses = 0, flourishes = 0;  ///< made in this run

    const char* typeName() const override { return "Effects"; }
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    struct Seen {
        std::uint32_t id;
        int hp;
        bool eaten;
    };
    struct Moving {
        ObjectRef object;
        Vec2 velocity;
        float age, life, spin;
        Vec3 from, to;  ///< a "+1": flies from `from` to `to`
        bool plus;
    };
    void burst(const Object& block, Color colour);
    void flash(const Object& block);
    void plusOne(const Object& pickup);
    void animate(float dt);
    void pulsePickups();
    void levelUp(int level);
    void play(const Template* sound, Vec3 at);
    bool brokeThisFrame_ = false;

    std::vector<Seen> seen_, next_;  // the pieces of the last frame and of this one, by id
    std::vector<Moving> moving_;
    std::vector<std::pair<ObjectRef, float>> flashes_;
    int lastLevel_ = 0;
    bool wasPlaying_ = false;
    float flourishAge_ = -1;
    float clock_ = 0;
    std::vector<Object*> objects_;  // the frame's walks, reusing their memory
};

}  // namespace salvo
