#pragma once
// The game's one palette: the scene's screens and the overlays the services put over them.
#include "platform/math.h"

namespace salvo::palette {

inline constexpr Color kInk{236, 240, 255, 255};
inline constexpr Color kMuted{150, 160, 200, 255};
inline constexpr Color kFaint{255, 255, 255, 80};
inline constexpr Color kGold{255, 197, 0, 255};
inline constexpr Color kOrange{255, 150, 40, 255};
inline constexpr Color kTeal{40, 190, 215, 255};
inline constexpr Color kSlate{70, 80, 125, 255};
inline constexpr Color kRed{235, 75, 85, 255};
inline constexpr Color kCard{24, 28, 48, 245};
inline constexpr Color kDim{4, 6, 14, 170};
/// A screen that stands for the whole game while it shows (a video, a score table).
inline constexpr Color kCover{4, 6, 14, 238};
inline constexpr float kCardRadius = 24;
/// Rounded button picture of the art, tinted by its fill.
inline constexpr const char* kButtonPicture = "button";

}  // namespace salvo::palette
