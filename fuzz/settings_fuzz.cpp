// libFuzzer target: the settings file parser takes any bytes; a refused file leaves the settings as
// they were.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    salvo::Settings settings;
    std::string error;
    settings.merge(R"({"video": {"duration": 3}})", error);
    bool ok = settings.merge(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!ok && settings.getNumber("video.duration") != 3) __builtin_trap();
    (void)settings.getString("a.b.c");
    (void)settings.getBool("video.placements.video.ready");
    (void)settings.keys("video");
    return 0;
}
