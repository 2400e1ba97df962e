#include "platform/real_chars.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace salvo {

namespace {

std::string wholeNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

}  // namespace

std::string realToText(float v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    // The fewest significant digits that read back as v, in scientific form: "d.ddde±x".
    char sci[32];
    for (int precision = 0; precision < 9; ++precision) {
        std::snprintf(sci, sizeof sci, "%.*e", precision, static_cast<double>(v));
        if (std::strtof(sci, nullptr) == v) break;
    }
    std::string_view text(sci);
    const std::string sign = text.front() == '-' ? "-" : "";
    if (!sign.empty()) text.remove_prefix(1);
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits.push_back(c);
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

    std::string scientific = digits.substr(0, 1);
    if (digits.size() > 1) scientific += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp;

    std::string fixed;
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0)
        fixed = "0." + std::string(-point, '0') + digits;
    else if (point >= static_cast<int>(digits.size()))
        // A whole number: as long as its digits go, the exact value is the closest text.
        fixed = wholeNumber(std::fabs(v));
    else
        fixed = digits.substr(0, point) + "." + digits.substr(point);
    // The shorter of the two; fixed on a tie.
    return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

namespace {

template <class T, class Parse>
std::from_chars_result readReal(const char* first, const char* last, T& v, Parse parse) {
    std::string_view text(first, last - first);
    std::size_t i = text.starts_with('-') ? 1 : 0;
    // from_chars reads no space, no '+' and no hex prefix: "0x1" is the number 0 followed by "x1".
    if (i >= text.size()) return {first, std::errc::invalid_argument};
    const char c = text[i];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N'))
        return {first, std::errc::invalid_argument};
    if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) text = text.substr(0, i + 1);
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const T parsed = parse(copy.c_str(), &end);
    if (end == copy.c_str()) return {first, std::errc::invalid_argument};
    const char* ptr = first + (end - copy.c_str());
    // strtod also says ERANGE for results that are merely subnormal; from_chars reads those.
    if (errno == ERANGE && (std::isinf(parsed) || parsed == 0)) return {ptr, std::errc::result_out_of_range};
    v = parsed;
    return {ptr, std::errc()};
}

}  // namespace

std::from_chars_result realFromChars(const char* first, const char* last, double& v) {
    return readReal(first, last, v, [](const char* s, char** end) { return std::strtod(s, end); });
}

std::from_chars_result realFromChars(const char* first, const char* last, float& v) {
    return readReal(first, last, v, [](const char* s, char** end) { return std::strtof(s, end); });
}

}  // namespace salvo
