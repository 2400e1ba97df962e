// The browser build formats and reads reals with these; they must give the desktop's texts.
#include "platform/real_chars.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace salvo {
namespace {

// The reference text: to_chars without a format writes the shortest text that reads back as the
// same float. It adds no terminating zero, so the string is cut at res.ptr.
std::string standardText(float v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

TEST(RealChars, WritesWhatToCharsWrites) {
    for (float v : {0.0f,       -0.0f,   1.0f,   -8.0f,         40.0f,           44.0f,       0.1f,
                    -7.5f,      1e10f,   1e-10f, 123456.0f,     1234567.0f,      12345678.0f, 100000000.0f,
                    0.001f,     0.0001f, 1e-5f,  3.4028235e38f, 1.17549435e-38f, 1e-45f,      0.016666668f,
                    16.666666f, 1e6f,    1e7f,   2.5e-3f,       INFINITY,        -INFINITY})
        EXPECT_EQ(realToText(v), standardText(v)) << standardText(v);
    // A sweep across every exponent and many mantissas.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 9973) {
        // The counter is 64 bits wide because a 32-bit one could not pass 0xffffffff and the loop
        // would not end. Steps of 9973 give about 430,000 patterns, both signs and subnormals
        // included.
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (std::isnan(v)) continue;
        ASSERT_EQ(realToText(v), standardText(v)) << "bits " << bits;
    }
}

TEST(RealChars, ReadsWhatFromCharsReads) {
    for (std::string text :
         {"0",     "-0",     "40",    "-7.5",      "0.1",      "1e10",   "1E-3",   ".5",   "-.5",  "5.", "12abc",
          "1e",    "1e+",    "inf",   "-infinity", "nan",      "+1",     " 1",     "",     "-",    "x",  "0x1A",
          "-0x10", "1e-400", "1e400", "-1e400",    "4.9e-324", "1e-310", "3.4e38", "1e39", "1e-46"}) {
        // Both outputs start at 99, so a failed read such as "x" also shows whether the value was
        // left untouched, as from_chars leaves it.
        double want = 99, got = 99;
        auto a = std::from_chars(text.data(), text.data() + text.size(), want);
        auto b = realFromChars(text.data(), text.data() + text.size(), got);
        EXPECT_EQ(b.ec, a.ec) << text;
        // The end pointers show how much was consumed: "12abc" stops after 2 characters, and "1e"
        // and "0x1A" after 1.
        EXPECT_EQ(b.ptr - text.data(), a.ptr - text.data()) << text;
        if (!std::isnan(want)) EXPECT_EQ(got, want) << text;

        // Floats get their own pass because their range is narrower: 1e39 is an ordinary double
        // but too large for a float, and 1e-46 is too small for one.
        float wantF = 99, gotF = 99;
        auto c = std::from_chars(text.data(), text.data() + text.size(), wantF, std::chars_format::general);
        auto d = realFromChars(text.data(), text.data() + text.size(), gotF);
        EXPECT_EQ(d.ec, c.ec) << text;
        EXPECT_EQ(d.ptr - text.data(), c.ptr - text.data()) << text;
        if (!std::isnan(wantF)) EXPECT_EQ(gotF, wantF) << text;
    }
}

}  // namespace
}  // namespace salvo
