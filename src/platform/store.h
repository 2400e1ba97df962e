#pragma once
// The persistent key-value store: ints and reals under text keys, read from memory,
// made durable by one transaction at the end of every frame that changed something.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace salvo {

class Log;

struct StoreValue {
    enum class Type { Int, Real } type = Type::Int;
    std::int32_t i = 0;
    float r = 0;
    static StoreValue ofInt(std::int32_t v) { return {Type::Int, v, 0}; }
    static StoreValue ofReal(float v) { return {Type::Real, 0, v}; }
    friend bool operator==(const StoreValue& a, const StoreValue& b) {
        return a.type == b.type && (a.type == Type::Int ? a.i == b.i : a.r == b.r);
    }
};

struct StoreEntry {
    std::string key;
    StoreValue value;
};

/// Where the store's values last: a file backend (openSqliteStore() in platform/sqlite/sqlite_store.h)
/// or nothing (tests).
class StoreFile {
public:
    virtual ~StoreFile() = default;
    virtual std::vector<StoreEntry> loadAll() = 0;
    /// Writes all changes in one transaction. False when the write failed; nothing half-written.
    virtual bool commit(const std::vector<StoreEntry>& changes) = 0;
    /// Names the fault of the last failed commit for the log; one kind of fault, one text.
    virtual std::string lastFault() const { return "the write failed"; }
};

/// A stored real read as an int: truncated toward zero, clamped to the int range, NaN as 0.
std::int32_t truncateToInt(double v);

class Store {
public:
    /// A store with no file: values last as long as the object.
    Store();
    explicit Store(std::unique_ptr<StoreFile> file, Log* log = nullptr);
    ~Store();

    bool hasKey(std::string_view key) const;
    std::int32_t getInt(std::string_view key) const;  ///< 0 when absent
    float getReal(std::string_view key) const;        ///< 0 when absent
    void setInt(std::string_view key, std::int32_t v);
    void setReal(std::string_view key, float v);
    /// The stored value with its type, or none.
    const StoreValue* find(std::string_view key) const;

    /// Atomic group: from now until commitGroup(), writes to keys that `inGroup` accepts are
    /// visible at once but held back from the file; commitGroup() makes them durable with the
    /// frame's other changes. dropGroup() puts those keys back to their values before the group.
    void beginGroup(std::function<bool(std::string_view)> inGroup);
    void commitGroup();
    void dropGroup();
    bool groupOpen() const { return static_cast<bool>(groupFilter_); }

    /// Writes the changes made since the last commit (end of frame, pause, quit). Held-back
    /// group keys stay out. A failed write keeps the changes for the next commit.
    /// Returns true when nothing was pending or the write succeeded.
    bool commit();
    bool pending() const { return !dirty_.empty(); }
    long commitCount() const { return commits_; }
    long failedCommitCount() const { return failedCommits_; }
    std::size_t size() const { return values_.size(); }
    /// Every key and value in key order, for dumps and tests.
    std::vector<StoreEntry> entries() const;
    /// The same without copies (a replay's digest reads them at every checkpoint): f(key, value).
    template <class F>
    void forEachInOrder(F&& f) const {
        for (const Entry* e : ordered()) f(e->first, e->second);
    }
    /// What the file holds once the pending changes are written: the open group's keys as they
    /// were before it (the store a quit now leaves behind).
    std::vector<StoreEntry> durableEntries() const;

private:
    using Entry = std::pair<const std::string, StoreValue>;
    const std::vector<const Entry*>& ordered() const;

    void set(std::string_view key, StoreValue v);

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, StoreValue, Hash, std::equal_to<>> values_;
    mutable std::vector<const Entry*> ordered_;  // values_ by key; its nodes stay put while they live
    mutable bool orderStale_ = true;
    std::unordered_set<std::string, Hash, std::equal_to<>> dirty_;
    std::unique_ptr<StoreFile> file_;
    Log* log_ = nullptr;
    std::function<bool(std::string_view)> groupFilter_;
    // Keys written during the open group, with their value before it (none if absent).
    std::unordered_map<std::string, std::optional<StoreValue>, Hash, std::equal_to<>> groupBefore_;
    // Group keys that already had an unsaved change when the group wrote them: a drop keeps them due.
    std::unordered_set<std::string, Hash, std::equal_to<>> groupDirtyBefore_;
    std::string lastFault_;  // fault last logged while failing_, so a repeat is not logged again
    long commits_ = 0;
    long failedCommits_ = 0;
    bool failing_ = false;
};

}  // namespace salvo
