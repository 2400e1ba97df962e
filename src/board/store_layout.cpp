/*
 * Builds and recognises the keys under which the saved game is stored.
 */
#include "board/store_layout.h"

#include "platform/math.h"

namespace salvo {

std::string cellKey(int x, int y) { return "X" + std::to_string(x) + "Y" + std::to_string(y); }

std::string cellKey(float x, float y) { return "X" + shortestReal(x) + "Y" + shortestReal(y); }

bool isSavedGameKey(std::string_view key) {
    if (key == keys::LV.name || key == keys::Balls.name) return true;
    if (key.size() < 4 || key.front() != 'X') return false;
    // Tests the shape only: "X4Y0" passes, while "XY12" fails because nothing stands between X and
    // Y.
    auto y = key.find('Y');
    return y != std::string_view::npos && y > 1 && y + 1 < key.size();
}

}  // namespace salvo
