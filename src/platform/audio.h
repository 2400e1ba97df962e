#pragma once
#include <string>

namespace salvo {

/// A sound object plays its clip once when it is spawned. Clips are synthesised by name
/// ("hit", "pickup", "pause"); headless hosts play nothing.
struct Sound {
    std::string clip;
    float volume = 1;
};

}  // namespace salvo
