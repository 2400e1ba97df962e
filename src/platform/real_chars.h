#pragma once
// Shortest round-trip text of reals and its reading, written without floating-point
// std::to_chars / std::from_chars, which some standard libraries (Emscripten's) lack. The results
// are those of std::to_chars / std::from_chars in their general form, so both builds write and read
// the same texts.
#include <charconv>
#include <string>

namespace salvo {

/// As std::to_chars(first, last, v) with no format: the shortest text that reads back as `v`.
std::string realToText(float v);
/// As std::from_chars(first, last, v) with the general format: no leading space or '+', no hex;
/// out of range leaves `v` alone.
std::from_chars_result realFromChars(const char* first, const char* last, double& v);
std::from_chars_result realFromChars(const char* first, const char* last, float& v);

}  // namespace salvo
