#pragma once
// Running the built salvo binary the way a phone's system treats an app (started, killed, started
// again) and reading the store file it leaves, with SQLite's own API rather than the game's loader.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "support/bounded_wait.h"

extern char** environ;

namespace salvo::reliability {

namespace fs = std::filesystem;

/// True in a build under AddressSanitizer, whose binary runs several times slower: loops of runs
/// there make fewer rounds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

/// A fresh folder under the temp folder, removed with everything in it.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& label = "salvo-reliability") {
        std::string tmpl = (fs::temp_directory_path() / (label + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// How a run ended.
struct Ended {
    bool exited = false;  ///< false: ended by a signal (or never started)
    int status = -1;      ///< exit status when exited
    int signal = 0;       ///< the signal that ended it otherwise
    std::string err;      ///< what it wrote to stderr
};

/// Starts the binary with a fixed argument list (no shell) in `dir`; stderr goes to `dir`/`errName`,
/// stdout to `dir`/`outName` (to /dev/null when it is empty), or to the descriptor `outFd` when one
/// is given. Returns -1 (and fails the test) when it cannot be started.
inline pid_t startSalvo(const std::vector<std::string>& args, const fs::path& dir,
                        const std::string& errName = "stderr.txt", const std::string& outName = "", int outFd = -1) {
    std::string binary = SALVO_BINARY;
    std::vector<std::string> copy = args;
    std::vector<char*> argv{binary.data()};
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err = (dir / errName).string();
    const std::string out = outName.empty() ? "/dev/null" : (dir / outName).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << binary << ": " << std::strerror(rc);
        return -1;
    }
    return pid;
}

/// Waits for a run; one that is still going after `limit` is killed and reported, so a hang
/// fails the test instead of stalling the suite.
inline Ended waitSalvo(pid_t pid, const fs::path& dir, const std::string& errName = "stderr.txt",
                       std::chrono::seconds limit = std::chrono::seconds(120)) {
    Ended e;
    if (pid <= 0) return e;
    const int ws = test::waitBounded(pid, limit);
    if (WIFEXITED(ws)) {
        e.exited = true;
        e.status = WEXITSTATUS(ws);
    } else if (WIFSIGNALED(ws)) {
        e.signal = WTERMSIG(ws);
    }
    e.err = readText(dir / errName);
    return e;
}

inline Ended runSalvo(const std::vector<std::string>& args, const fs::path& dir) {
    return waitSalvo(startSalvo(args, dir), dir);
}

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;

/// A connection of our own, as another program or a hand edit would have.
inline Db openDb(const fs::path& path, bool create = true) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
    return Db(db);
}

/// The lines of PRAGMA integrity_check joined by "; " ("ok" for a sound file).
inline std::string integrityCheck(const fs::path& path) {
    Db db = openDb(path, false);
    if (!db) return "cannot open";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &s, nullptr) != SQLITE_OK)
        return std::string("cannot check: ") + sqlite3_errmsg(db.get());
    std::string out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (!out.empty()) out += "; ";
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        out += t ? t : "";
    }
    if (rc != SQLITE_DONE) out += std::string(" (") + sqlite3_errmsg(db.get()) + ")";
    sqlite3_finalize(s);
    return out;
}

/// One stored value as the file holds it: its type column and its number.
struct Stored {
    bool isInt = true;
    std::int64_t i = 0;
    double r = 0;
    friend bool operator==(const Stored& a, const Stored& b) {
        if (a.isInt != b.isInt) return false;
        return a.isInt ? a.i == b.i : static_cast<float>(a.r) == static_cast<float>(b.r);
    }
};
using Table = std::map<std::string, Stored>;

inline std::ostream& operator<<(std::ostream& os, const Stored& v) { return v.isInt ? os << v.i : os << v.r << "f"; }

/// Every row of the kv table; empty when the file has none.
inline Table readTable(const fs::path& path) {
    Table out;
    Db db = openDb(path, false);
    if (!db) return out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT key, type, value FROM kv", -1, &s, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        Stored v;
        v.isInt = t && std::string_view(t) == "int";
        v.i = sqlite3_column_int64(s, 2);
        v.r = sqlite3_column_double(s, 2);
        out[k ? k : ""] = v;
    }
    sqlite3_finalize(s);
    return out;
}

/// The "store" object of a dump, in the same form.
inline Table tableOfDump(const nlohmann::json& dump) {
    Table out;
    for (const auto& [k, v] : dump.at("store").items()) {
        Stored s;
        s.isInt = v.is_number_integer();
        if (s.isInt)
            s.i = v.get<std::int64_t>();
        else
            s.r = v.is_number() ? v.get<double>() : std::nan("");
        out[k] = s;
    }
    return out;
}

inline nlohmann::json readJson(const fs::path& p) {
    const std::string text = readText(p);
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) ADD_FAILURE() << p << " is not JSON: " << text.substr(0, 200);
    return j;
}

inline const std::string kSchema =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL "
    "CHECK (type IN ('int','real')), value NUMERIC NOT NULL)";

/// A value to put in the file as a hand edit would: an integer, a real, a text or a blob.
using RawValue = std::variant<std::int64_t, double, std::string, std::vector<std::uint8_t>>;

/// Writes rows into the store file (made with the game's schema when new), bound parameters only.
inline void writeRows(const fs::path& path, const std::vector<std::tuple<std::string, std::string, RawValue>>& rows) {
    Db db = openDb(path);
    ASSERT_TRUE(db);
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db.get(), kSchema.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "INSERT OR REPLACE INTO kv (key, type, value) VALUES (?1, ?2, ?3)", -1, &s,
                                 nullptr),
              SQLITE_OK);
    for (const auto& [key, type, value] : rows) {
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, type.data(), static_cast<int>(type.size()), SQLITE_TRANSIENT);
        if (const auto* i = std::get_if<std::int64_t>(&value))
            sqlite3_bind_int64(s, 3, *i);
        else if (const auto* d = std::get_if<double>(&value))
            sqlite3_bind_double(s, 3, *d);
        else if (const auto* t = std::get_if<std::string>(&value))
            sqlite3_bind_text(s, 3, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
        else {
            const auto& b = std::get<std::vector<std::uint8_t>>(value);
            sqlite3_bind_blob(s, 3, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        }
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << key << ": " << sqlite3_errmsg(db.get());
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

/// Copies a store that no program has open (its -wal already folded in by the last close).
inline void copyStore(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(to.string() + suffix, ec);
    if (fs::exists(from)) fs::copy_file(from, to);
}

/// Folds a -wal left by a killed process into the file, as the next opener would.
inline void settle(const fs::path& path) {
    Db db = openDb(path, false);
    if (db) sqlite3_exec(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

}  // namespace salvo::reliability
