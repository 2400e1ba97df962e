#include "platform/store.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/log.h"

namespace salvo {

namespace {

// NaN never equals itself; without this a NaN written every frame would commit every frame.
bool sameValue(const StoreValue& a, const StoreValue& b) {
    if (a.type == StoreValue::Type::Real && b.type == StoreValue::Type::Real && std::isnan(a.r) && std::isnan(b.r))
        return true;
    return a == b;
}

}  // namespace

std::int32_t truncateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

Store::Store() = default;

Store::Store(std::unique_ptr<StoreFile> file, Log* log) : file_(std::move(file)), log_(log) {
    if (!file_) return;
    for (auto& e : file_->loadAll()) values_.insert_or_assign(std::move(e.key), e.value);
}

// Destruction writes nothing: hosts commit on quit, and a simulated crash must lose the open frame.
Store::~Store() = default;

bool Store::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

const StoreValue* Store::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

std::int32_t Store::getInt(std::string_view key) const {
    const StoreValue* v = find(key);
    if (!v) return 0;
    return v->type == StoreValue::Type::Int ? v->i : truncateToInt(v->r);
}

float Store::getReal(std::string_view key) const {
    const StoreValue* v = find(key);
    if (!v) return 0;
    return v->type == StoreValue::Type::Real ? v->r : static_cast<float>(v->i);
}

void Store::setInt(std::string_view key, std::int32_t v) { set(key, StoreValue::ofInt(v)); }

void Store::setReal(std::string_view key, float v) { set(key, StoreValue::ofReal(v)); }

void Store::set(std::string_view key, StoreValue v) {
    auto it = values_.find(key);
    if (it != values_.end() && sameValue(it->second, v)) return;
    if (groupFilter_ && groupFilter_(key) && groupBefore_.find(key) == groupBefore_.end()) {
        std::optional<StoreValue> before;
        if (it != values_.end()) before = it->second;
        groupBefore_.emplace(std::string(key), before);
        if (dirty_.find(key) != dirty_.end()) groupDirtyBefore_.emplace(key);
    }
    if (it == values_.end()) {
        values_.emplace(std::string(key), v);
        orderStale_ = true;
    } else
        it->second = v;
    if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

// Opening a group while one is open commits the open one: its writes were complete, and
// dropping them silently would lose a finished board advance.
void Store::beginGroup(std::function<bool(std::string_view)> inGroup) {
    if (groupOpen()) commitGroup();
    groupFilter_ = std::move(inGroup);
}

void Store::commitGroup() {
    // The held keys are still dirty, so the next commit() carries them with the frame's other changes.
    groupFilter_ = nullptr;
    groupBefore_.clear();
    groupDirtyBefore_.clear();
}

void Store::dropGroup() {
    for (auto& [key, before] : groupBefore_) {
        if (before) {
            if (values_.insert_or_assign(key, *before).second) orderStale_ = true;
            // A key with no unsaved change before the group is back to what the file holds.
            if (groupDirtyBefore_.find(key) == groupDirtyBefore_.end()) dirty_.erase(key);
        } else {
            // Absent before the group and held out of every commit since, so the file never had it.
            values_.erase(key);
            orderStale_ = true;
            dirty_.erase(key);
        }
    }
    groupFilter_ = nullptr;
    groupBefore_.clear();
    groupDirtyBefore_.clear();
}

bool Store::commit() {
    std::vector<StoreEntry> changes;
    changes.reserve(dirty_.size());
    for (const auto& key : dirty_) {
        if (groupBefore_.find(key) != groupBefore_.end()) continue;
        changes.push_back({key, values_.at(key)});
    }
    if (changes.empty()) return true;
    // A stable order keeps the file's writes (and any failure) reproducible between runs.
    std::sort(changes.begin(), changes.end(), [](const StoreEntry& a, const StoreEntry& b) { return a.key < b.key; });

    if (file_ && !file_->commit(changes)) {
        ++failedCommits_;
        std::string fault = file_->lastFault();
        if (log_ && (!failing_ || fault != lastFault_))
            log_->general("store: saving failed (" + fault + "); " + std::to_string(changes.size()) +
                          " changes kept in memory and retried at each commit");
        failing_ = true;
        lastFault_ = std::move(fault);
        return false;
    }
    for (const auto& e : changes) dirty_.erase(e.key);
    ++commits_;
    if (failing_) {
        if (log_)
            log_->general("store: the store is writable again; " + std::to_string(changes.size()) +
                          " kept changes saved");
        failing_ = false;
        lastFault_.clear();
    }
    return true;
}

std::vector<StoreEntry> Store::durableEntries() const {
    std::vector<StoreEntry> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) {
        const auto held = groupBefore_.find(key);
        if (held == groupBefore_.end())
            out.push_back({key, value});
        else if (held->second)
            out.push_back({key, *held->second});
    }
    std::sort(out.begin(), out.end(), [](const StoreEntry& a, const StoreEntry& b) { return a.key < b.key; });
    return out;
}

std::vector<StoreEntry> Store::entries() const {
    std::vector<StoreEntry> out;
    out.reserve(values_.size());
    for (const Entry* e : ordered()) out.push_back({e->first, e->second});
    return out;
}

const std::vector<const Store::Entry*>& Store::ordered() const {
    // Keys come and go far less often than values change: the order is sorted again only then.
    if (orderStale_) {
        ordered_.clear();
        for (const Entry& e : values_) ordered_.push_back(&e);
        std::sort(ordered_.begin(), ordered_.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
        orderStale_ = false;
    }
    return ordered_;
}

}  // namespace salvo
