// The store's end-of-frame commit on a real SQLite file: a board advance (121 cells cleared, the
// pieces written one column further left, "LV" and "Balls") against a frame that writes the same
// values again, which must reach the file not at all; and a board advance played by the game.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/store_layout.h"
#include "flow/game_controller.h"
#include "launcher/gun.h"
#include "platform/log.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/store.h"
#include "worst_board.h"

namespace salvo::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// A fresh temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "salvo-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

/// Passes commits to the SQLite file and notes, for each, its size, its cell keys and its time.
class WatchedFile final : public StoreFile {
public:
    struct Commit {
        std::size_t keys = 0, savedGameKeys = 0;
        double us = 0;
    };
    explicit WatchedFile(std::unique_ptr<StoreFile> inner, std::vector<Commit>& log)
        : inner_(std::move(inner)), log_(log) {}
    std::vector<StoreEntry> loadAll() override { return inner_->loadAll(); }
    bool commit(const std::vector<StoreEntry>& changes) override {
        const auto t0 = Clock::now();
        const bool ok = inner_->commit(changes);
        Commit c;
        c.us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        c.keys = changes.size();
        for (const auto& e : changes) c.savedGameKeys += isSavedGameKey(e.key);
        log_.push_back(c);
        return ok;
    }

private:
    std::unique_ptr<StoreFile> inner_;
    std::vector<Commit>& log_;
};

/// The pieces of `board` one column further left, as the sweep has them write their cells.
std::vector<std::pair<std::string, int>> advanced(const SavedBoard& board) {
    std::vector<std::pair<std::string, int>> out;
    for (std::size_t i = 0; i < board.cells.size(); ++i) {
        if (board.cells[i].second == 0) continue;
        const int x = 4 * static_cast<int>(i / 11) - 4, y = -20 + 4 * static_cast<int>(i % 11);
        out.emplace_back(cellKey(x, y), board.cells[i].second);
    }
    return out;
}

std::unique_ptr<Store> openStore(const TempDir& dir, Log& log) {
    auto file = openSqliteStore(dir.file("store.sqlite"), log);
    return file ? std::make_unique<Store>(std::move(file), &log) : nullptr;
}

// One board advance's writes and the commit that ends its frame. Two boards take turns, so
// every advance changes the file. The time is the commit's.
void BM_CommitBoardAdvance(benchmark::State& state) {
    TempDir dir;
    Log log;
    auto store = openStore(dir, log);
    if (!store) {
        state.SkipWithError("cannot open a store file");
        return;
    }
    const SavedBoard full = worstSavedBoard(), lighter = worstSavedBoard(kColumns - 1);
    const auto writesA = advanced(full), writesB = advanced(lighter);
    for (const auto& [key, value] : full.cells) store->setInt(key, value);
    store->commit();

    const long before = store->commitCount();
    int level = full.level;
    for (auto _ : state) {
        const auto& writes = level % 2 ? writesA : writesB;
        store->beginGroup(isSavedGameKey);
        for (const auto& [key, value] : full.cells) store->setInt(key, 0);
        for (const auto& [key, value] : writes) store->setInt(key, value);
        store->setInt("LV", ++level);
        store->setInt("Balls", 100 - level % 2);
        store->commitGroup();
        const auto t0 = Clock::now();
        if (!store->commit()) {
            state.SkipWithError("commit failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["commits"] = static_cast<double>(store->commitCount() - before) /
                                static_cast<double>(state.iterations());
    state.counters["cells"] = static_cast<double>(full.cells.size());
    state.counters["written"] = static_cast<double>(writesA.size());
}
BENCHMARK(BM_CommitBoardAdvance)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A frame that writes the values the store already holds (the board, the level, the best level):
// no commit at all. The time is the end-of-frame commit call's.
void BM_CommitUnchangedFrame(benchmark::State& state) {
    TempDir dir;
    Log log;
    auto store = openStore(dir, log);
    if (!store) {
        state.SkipWithError("cannot open a store file");
        return;
    }
    const SavedBoard full = worstSavedBoard();
    for (const auto& [key, value] : full.cells) store->setInt(key, value);
    store->setInt("LV", full.level);
    store->setReal("TopScore", static_cast<float>(full.level));
    store->commit();

    const long before = store->commitCount();
    for (auto _ : state) {
        for (const auto& [key, value] : full.cells) store->setInt(key, value);
        store->setInt("LV", full.level);
        store->setReal("TopScore", static_cast<float>(full.level));
        const auto t0 = Clock::now();
        store->commit();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["commits"] = static_cast<double>(store->commitCount() - before) /
                                static_cast<double>(state.iterations());
}
BENCHMARK(BM_CommitUnchangedFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The game plays a board advance on ten saved columns: the level rises, a new column comes in and
// the sweep moves every piece. Counted: the commits that carry the saved game's keys (one), and
// every commit of the advance. The time is that one commit's.
void BM_BoardAdvanceInGame(benchmark::State& state) {
    double commitUs = 0, keys = 0, boardCommits = 0, allCommits = 0;
    for (auto _ : state) {
        TempDir dir;
        Log log;
        auto sqlite = openSqliteStore(dir.file("store.sqlite"), log);
        if (!sqlite) {
            state.SkipWithError("cannot open a store file");
            return;
        }
        std::vector<WatchedFile::Commit> commits;
        WorstBoard board(0.25f, kColumns - 1, std::make_unique<WatchedFile>(std::move(sqlite), commits));
        Scene& s = board.scene();
        create* ctl = s.findWithTag("create")->get<create>();
        Gun* gun = s.findByName("Gun")->get<Gun>();
        // The volley that just ended leads to the next level.
        gun->NexLv = ctl->LV + 1;
        commits.clear();
        bool begun = false;
        for (int i = 0; i < 600; ++i) {
            s.frame(kFrameTime);
            s.takeSounds();
            begun = begun || ctl->YI >= 1;
            if (begun && ctl->YI == 0) break;
        }
        if (!begun || ctl->YI != 0) {
            state.SkipWithError("the board did not advance");
            return;
        }
        double us = 0;
        for (const auto& c : commits) {
            allCommits += 1;
            if (c.savedGameKeys == 0) continue;
            boardCommits += 1;
            keys += static_cast<double>(c.keys);
            us += c.us;
        }
        commitUs += us;
        state.SetIterationTime(us / 1e6);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["board_commits"] = boardCommits / n;
    state.counters["all_commits"] = allCommits / n;
    state.counters["keys"] = keys / n;
    state.counters["commit_us"] = commitUs / n;
}
BENCHMARK(BM_BoardAdvanceInGame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace salvo::bench
