// The end-of-frame commit: a board advance's worth of changed keys, and a frame that changed nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/store.h"

namespace salvo {
namespace {

namespace fs = std::filesystem;

// A store on a file in a fresh temporary folder, removed afterwards.
class TempStore {
public:
    // When the store cannot be opened store_ stays null, and the benchmarks see that through get()
    // and skip.
    TempStore() {
        std::string tmpl = (fs::temp_directory_path() / "salvo-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data())) dir_ = tmpl;
        if (auto file = openSqliteStore((dir_ / "store.sqlite").string(), log_))
            store_ = std::make_unique<Store>(std::move(file), &log_);
    }
    ~TempStore() {
        // The store goes first, so its file is closed before the folder is deleted and while log_,
        // which it points to, still exists.
        store_.reset();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    Store* get() { return store_.get(); }

private:
    fs::path dir_;
    Log log_;
    std::unique_ptr<Store> store_;
};

// Eleven rows to a column, 4 apart, so no key repeats: i = 0 gives X0Y-20, i = 10 X0Y20 and i = 12
// X4Y-16.
std::vector<std::string> cellKeys(int n) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back("X" + std::to_string(4 * (i / 11)) + "Y" + std::to_string(4 * (i % 11) - 20));
    return keys;
}

void BM_CommitChangedKeys(benchmark::State& state) {
    TempStore temp;
    Store* store = temp.get();
    if (!store) {
        state.SkipWithError("cannot open a store file");
        return;
    }
    const auto keys = cellKeys(static_cast<int>(state.range(0)));
    std::int32_t value = 0;
    for (auto _ : state) {
        // A new value per iteration makes every key differ from what was last committed; otherwise
        // there would be nothing to write.
        ++value;
        for (const auto& k : keys) store->setInt(k, value);
        if (!store->commit()) {
            state.SkipWithError("commit failed");
            break;
        }
    }
    // An item is one key, so the rate is keys per second, 200 to a commit.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CommitChangedKeys)->Arg(200);

void BM_CommitUnchanged(benchmark::State& state) {
    TempStore temp;
    Store* store = temp.get();
    if (!store) {
        state.SkipWithError("cannot open a store file");
        return;
    }
    const auto keys = cellKeys(200);
    for (const auto& k : keys) store->setInt(k, 1);
    // Puts the values in the file before timing starts. This is the one commit the check after the
    // loop allows, and it holds for any iteration count because each call has its own TempStore.
    store->commit();
    for (auto _ : state) {
        // A frame rewrites the same values; nothing may reach the file.
        for (const auto& k : keys) store->setInt(k, 1);
        benchmark::DoNotOptimize(store->commit());
    }
    if (store->commitCount() != 1) state.SkipWithError("an unchanged frame committed");
}
BENCHMARK(BM_CommitUnchanged);

}  // namespace
}  // namespace salvo
