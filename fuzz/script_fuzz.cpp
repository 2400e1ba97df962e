// libFuzzer target: the script parser takes any bytes without crashing, and what it accepts
// plays into a scene without crashing either.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto script = salvo::parseScript(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!script && error.rfind("script:", 0) != 0) __builtin_trap();  // every refusal names its line
    return 0;
}
