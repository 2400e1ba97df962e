/*
 * A capped step between two points, and float-to-text conversion that gives one result for both
 * zeros.
 */
#include "platform/math.h"

#include <charconv>

#include "platform/real_chars.h"

namespace salvo {

Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep) {
    Vec3 d = to - from;
    float dist = d.length();
    // A negative maxStep gets past the first test, so the zero test guards the division below.
    if (dist <= maxStep || dist == 0.0f) return to;
    return from + d * (maxStep / dist);
}

std::string shortestReal(float v) {
#ifdef __EMSCRIPTEN__
    std::string s = realToText(v);  // its libc++ has no floating-point to_chars
#else
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
#endif
    if (s == "-0") s = "0";
    return s;
}

}  // namespace salvo
