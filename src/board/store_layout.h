#pragma once
// Everything the game keeps in the store: each key with the one type it is read and written with
// and the value its first run writes, the skin keys and the cell keys of the saved board.
// A key named here cannot be misspelt into a fresh key that silently reads 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store.h"

namespace salvo {

/// A stored int and the value written when it is absent.
struct IntKey {
    std::string_view name;
    std::int32_t firstRun = 0;

    bool present(const Store& s) const { return s.hasKey(name); }
    std::int32_t read(const Store& s) const { return s.getInt(name); }
    void write(Store& s, std::int32_t v) const { s.setInt(name, v); }
    /// Writes the first-run value only when the key is absent.
    void writeDefault(Store& s) const {
        if (!present(s)) write(s, firstRun);
    }
};

/// A stored real and the value written when it is absent.
struct RealKey {
    std::string_view name;
    float firstRun = 0;

    bool present(const Store& s) const { return s.hasKey(name); }
    float read(const Store& s) const { return s.getReal(name); }
    void write(Store& s, float v) const { s.setReal(name, v); }
    void writeDefault(Store& s) const { writeDefault(s, firstRun); }
    /// For the one key whose writers disagree on the first value ("Size").
    void writeDefault(Store& s, float v) const {
        if (!present(s)) write(s, v);
    }
};

namespace keys {

// Lasting settings and records.
inline constexpr RealKey TopScore{"TopScore", 0.0f};  ///< best level ever reached, a whole number
inline constexpr RealKey Size{"Size", 0.25f};         ///< ball size, 0.025 to 0.4; launcher and slider default
inline constexpr float kControllerFirstSize = 0.1f;   ///< the controller's own first "Size"
inline constexpr IntKey SpriteS{"SpriteS", 0};        ///< the chosen ball skin's number
inline constexpr IntKey Bgm{"Bgm", 1};                ///< sound switch: 1 on, anything else off
inline constexpr RealKey Timeup{"Timeup", 3.0f};      ///< written once, read by nothing
/// Present once the rating prompt has been shown; its value is never read.
inline constexpr RealKey RatingPromptShown{"3L02Doyoulikethisgame", 0.0f};

// The saved game, with the cell keys below.
inline constexpr IntKey LV{"LV", 1};        ///< level of the saved game
inline constexpr IntKey Balls{"Balls", 1};  ///< ball count of the saved game

// Run flags.
inline constexpr IntKey Back{"Back", 0};              ///< ball recall, one of the values below
inline constexpr std::int32_t kBackPlaying = 0;       ///< balls fly as usual
inline constexpr std::int32_t kBackRecall = 1;        ///< the player asked for the balls back
inline constexpr std::int32_t kBackRemove = 2;        ///< the player leaves: balls go at once
inline constexpr RealKey Continue{"Continue", 0.0f};  ///< 1 once this game's single continue is used

/// One key per skin button, named by the button's object name (its skin number): 1 unlocked, 0 locked.
constexpr IntKey skin(std::string_view objectName) { return {objectName, 0}; }
inline constexpr std::string_view kAlwaysUnlockedSkin = "0";
inline constexpr std::int32_t kSkinUnlocked = 1;

}  // namespace keys

/// The leftmost column the saved board keeps and the sweep reaches.
constexpr float kLastColumnX = 0;

/// Cell key of the saved board, "X" + x + "Y" + y, built from integers as the record test,
/// the clearing and the restorer build it. A cell holds 0 (empty), n >= 1 (a block) or -1 (a pickup).
std::string cellKey(int x, int y);
/// Key built from reals in their shortest form, as the pieces write it (40 -> "40", -7.5 -> "-7.5").
std::string cellKey(float x, float y);
/// The keys of the saved game that a board advance writes together: cells, "LV" and "Balls".
bool isSavedGameKey(std::string_view key);

}  // namespace salvo
