// libFuzzer target: the store loader opens any file: a damaged one is moved aside, an odd one
// loads, and reads and writes work afterwards.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/log.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One folder for the whole run, under TMPDIR, removed when the fuzzer exits (never destroyed
    // before that).
    static const std::filesystem::path& dir = *[] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "salvo-store-fuzz-XXXXXX").string();
        auto* made = new std::filesystem::path(mkdtemp(tmpl.data()));
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return made;
    }();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(e.path(), ec);
    const std::string path = (dir / "store.sqlite").string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    salvo::Log log;
    auto file = salvo::openSqliteStore(path, log);
    if (!file) return 0;
    salvo::Store store(std::move(file), &log);
    store.setInt("LV", store.getInt("LV") + 1);
    (void)store.getReal("TopScore");
    store.commit();
    return 0;
}
