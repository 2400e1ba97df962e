#pragma once
#include <string>

namespace salvo {

/// A sound object plays its clip once when it is spawned, at its volume. Clips are synthesised by
/// name by the window's sound backend; headless hosts play nothing.
struct Sound {
    std::string clip;
    float volume = 1;
};

}  // namespace salvo
