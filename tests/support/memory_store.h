#pragma once
// The one in-memory store file of the tests: it keeps what was committed across the stores that
// open it, counts the commits and can be told to fail.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/store.h"

namespace salvo::test {

/// What the file holds and was asked to do; shared, so a test still sees it once a store owns the file.
struct MemoryDisk {
    std::map<std::string, StoreValue> rows;
    std::vector<std::vector<StoreEntry>> batches;  ///< one per successful commit
    int commits = 0;                               ///< successful commits
    bool failing = false;                          ///< every commit fails while set
    std::string fault = "the disk is full";
};

class MemoryStoreFile : public StoreFile {
public:
    explicit MemoryStoreFile(std::shared_ptr<MemoryDisk> disk) : disk_(std::move(disk)) {}
    std::vector<StoreEntry> loadAll() override {
        std::vector<StoreEntry> out;
        for (const auto& [k, v] : disk_->rows) out.push_back({k, v});
        return out;
    }
    bool commit(const std::vector<StoreEntry>& changes) override {
        if (disk_->failing) return false;
        for (const auto& e : changes) disk_->rows[e.key] = e.value;
        disk_->batches.push_back(changes);
        ++disk_->commits;
        return true;
    }
    std::string lastFault() const override { return disk_->fault; }

private:
    std::shared_ptr<MemoryDisk> disk_;
};

/// The durable value of an int key; 0 when the file never got it.
inline int durableInt(const MemoryDisk& d, const std::string& key) {
    auto it = d.rows.find(key);
    return it == d.rows.end() ? 0 : it->second.i;
}

}  // namespace salvo::test
