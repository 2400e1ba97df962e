#pragma once
// The seed of a test that draws its cases at random: SALVO_TEST_SEED when set (tools/ctest.sh sets
// one a run and prints it, and a re-run of a failed test uses the same), else the clock, so each
// plain run tries new cases. The seed is printed with the test's output either way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace salvo::test {

inline unsigned testSeed() {
    unsigned seed = 0;
    if (const char* s = std::getenv("SALVO_TEST_SEED"); s && *s)
        seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    else
        seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("SALVO_TEST_SEED=%u\n", seed);
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    return seed;
}

}  // namespace salvo::test
