#pragma once
#include <cstdint>
#include <random>

namespace salvo {

/// The one random generator of a run, seeded by the host.
class Random {
public:
    explicit Random(std::uint32_t seed = 1) : gen_(seed) {}
    void seed(std::uint32_t s) { gen_.seed(s); }
    /// Integer in [lo, hi): the upper bound is excluded, as the game's rules use. hi <= lo gives lo.
    int range(int lo, int hi) {
        if (hi <= lo) return lo;
        return lo + static_cast<int>(gen_() % static_cast<std::uint32_t>(hi - lo));
    }
    /// Real in [lo, hi].
    float range(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(gen_() >> 8) / static_cast<float>(1u << 24);
    }

private:
    std::mt19937 gen_;
};

}  // namespace salvo
