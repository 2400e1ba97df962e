#pragma once
// Cell keys of the saved board: "X" + x + "Y" + y.
#include <string>
#include <string_view>

namespace salvo {

/// The leftmost column the saved board keeps and the sweep reaches.
constexpr float kLastColumnX = 0;

/// Key built from integers, as the record test, the clearing and the restorer build it.
std::string cellKey(int x, int y);
/// Key built from reals in their shortest form, as the pieces write it (40 -> "40", -7.5 -> "-7.5").
std::string cellKey(float x, float y);
/// The keys of the saved game that a board advance writes together: cells, "LV" and "Balls".
bool isSavedGameKey(std::string_view key);

}  // namespace salvo
