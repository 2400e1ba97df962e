#pragma once
// The game's pictures, drawn in memory at start-up: no art files.
//
// Names (sizes in pixels; shapes are white or light where a tint is expected, with antialiased edges):
//   block                 96x96   light rounded square; the block's tint colours it, a child label numbers it
//   ball0 .. ball7        64x64   ball skins: solid, striped, ringed, star, checker, glow, eye, planet
//   launcher0 .. launcher7 64x64  the launcher's look per skin (the matching ball picture)
//   pickup                64x64   green ring with a plus sign: one more ball
//   trail                 64x64   soft white dot
//   aim_arrow             128x64  white arrow pointing along +x (the aim indicator)
//   icon_pause, icon_sound_on, icon_sound_off, icon_atkx2 (x2 attack), icon_sx2 (ball doubling),
//   icon_speed (speed x3), icon_size (ball size), icon_recall, icon_home, icon_play, icon_leaderboard,
//   icon_skins, icon_star, lock, icon_video (watch a video), icon_store (store page), icon_player,
//   icon_back                     64x64   white glyphs on transparent, for tinted images
//   background            128x128 opaque dark gradient with a faint grid, stretched behind the board
//   panel                 96x96   white rounded rectangle with a soft rim
//   button                128x64  white rounded button with a darker lower lip
#include "platform/draw.h"

namespace salvo {

/// Adds every picture above to `art` (replacing pictures of the same names).
void makeArt(Art& art);

/// Number of ball skins drawn ("ball0" .. "ball<n-1>").
constexpr int kBallSkinCount = 8;

}  // namespace salvo
