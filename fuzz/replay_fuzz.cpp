// libFuzzer target: the replay reader takes any bytes without crashing and refuses what it cannot
// play in one line. The input is a replay without its checksum, which is added here, so that the
// fuzzer reaches past it into the rest of the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, as the file's checksum
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(h >> (8 * i)));

    std::string error;
    const auto replay = salvo::decodeReplay(bytes, error);
    if (!replay) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    // What it accepts it writes in a form that reads back to the same replay.
    const std::string again = salvo::encodeReplay(*replay);
    const auto reread = salvo::decodeReplay(again, error);
    if (!reread || salvo::encodeReplay(*reread) != again) __builtin_trap();
    return 0;
}
