#include "platform/settings.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/input_file.h"

namespace salvo {

// Insertion order is kept so keys() lists members as the file wrote them.
using Json = nlohmann::ordered_json;

struct Settings::Impl {
    Json root = Json::object();
};

namespace {

// An ordered object is a vector of members; reached as one, it is indexed by position.
using Members = std::vector<Json::object_t::value_type, Json::object_t::allocator_type>;

// Objects merge member by member; anything else (numbers, strings, arrays) replaces. Members are
// found through an index, so a large object merges in linear time.
void deepMerge(Json& into, Json&& from) {
    if (!into.is_object() || !from.is_object()) {
        into = std::move(from);
        return;
    }
    Members& members = into.get_ref<Json::object_t&>();
    Members& added = from.get_ref<Json::object_t&>();
    // Reserved first: the index below points at the members' keys, which must not move.
    members.reserve(members.size() + added.size());
    std::unordered_map<std::string_view, std::size_t> at;
    at.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) at.emplace(members[i].first, i);
    std::vector<std::pair<std::size_t, Json*>> nested;
    for (auto& [key, value] : added) {
        auto found = at.find(key);
        if (found == at.end()) {
            members.emplace_back(key, std::move(value));
        } else {
            nested.emplace_back(found->second, &value);
        }
    }
    for (auto& [index, value] : nested) deepMerge(members[index].second, std::move(*value));
}

// Builds the value as the text gives it, without the ordered object's search for each member (a
// duplicate member is looked up in an index; the last one wins, as in the library's own parser),
// and stops at the nesting limit before deep values could exhaust the stack that copies them.
class Builder final : public nlohmann::json_sax<Json> {
public:
    Json root;
    std::string error;

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t&) override { return put(nullptr); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        Level& l = stack_.back();
        Members& members = l.value->get_ref<Json::object_t&>();
        auto [it, added] = l.index.try_emplace(k, members.size());
        if (added) members.emplace_back(std::move(k), nullptr);
        slot_ = &members[it->second].second;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = e.what();
        return false;
    }

private:
    struct Level {
        Json* value;
        std::unordered_map<std::string, std::size_t> index;
    };

    // Where the next value goes: the root, the member just named, or the end of an array.
    Json* place() {
        if (stack_.empty()) return &root;
        Json* top = stack_.back().value;
        if (top->is_array()) {
            top->push_back(nullptr);
            return &top->back();
        }
        return slot_;
    }
    bool put(Json v) {
        *place() = std::move(v);
        return true;
    }
    bool open(Json v) {
        if (static_cast<int>(stack_.size()) >= Settings::kMaxDepth) {
            error = "objects and arrays nest deeper than " + std::to_string(Settings::kMaxDepth) + " levels";
            return false;
        }
        Json* at = place();
        *at = std::move(v);
        stack_.push_back({at, {}});
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    std::vector<Level> stack_;
    Json* slot_ = nullptr;
};

// The value at a dotted path, or null when any step is missing. An empty path is the root.
// A step into an array is its index ("levels.2").
const Json* lookup(const Json& root, std::string_view path) {
    const Json* at = &root;
    while (!path.empty()) {
        const auto dot = path.find('.');
        const std::string_view step = path.substr(0, dot);
        path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
        if (at->is_object()) {
            auto it = at->find(std::string(step));
            if (it == at->end()) return nullptr;
            at = &*it;
        } else if (at->is_array()) {
            std::size_t index = 0;
            if (step.empty()) return nullptr;
            for (char c : step) {
                if (c < '0' || c > '9') return nullptr;
                index = index * 10 + static_cast<std::size_t>(c - '0');
                if (index > at->size()) return nullptr;
            }
            if (index >= at->size()) return nullptr;
            at = &(*at)[index];
        } else {
            return nullptr;
        }
    }
    return at;
}

}  // namespace

Settings::Settings() : impl_(std::make_unique<Impl>()) {}
Settings::~Settings() = default;
Settings::Settings(Settings&&) noexcept = default;
Settings& Settings::operator=(Settings&&) noexcept = default;

bool Settings::merge(std::string_view json, std::string& error) {
    if (json.size() > kMaxBytes) {
        error = "settings larger than " + std::to_string(kMaxBytes / 1024) + " KiB";
        return false;
    }
    if (const auto nul = json.find('\0'); nul != std::string_view::npos) {
        error = "a NUL byte at byte " + std::to_string(nul + 1);
        return false;
    }
    Builder built;
    bool ok = false;
    try {
        // strict: nothing but white space may follow the value.
        ok = Json::sax_parse(json.begin(), json.end(), &built, nlohmann::json::input_format_t::json, true);
    } catch (const Json::exception& e) {
        // A number too large for a double is out_of_range, not a parse error.
        built.error = e.what();
    }
    if (!ok) {
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and why.
        std::string_view what = built.error;
        if (auto end = what.find("] "); !what.empty() && what[0] == '[' && end != std::string_view::npos)
            what.remove_prefix(end + 2);
        error = what.empty() ? std::string("not valid JSON") : std::string(what);
        return false;
    }
    if (!built.root.is_object()) {
        error = "settings must be a JSON object";
        return false;
    }
    deepMerge(impl_->root, std::move(built.root));
    return true;
}

bool Settings::mergeFile(const std::string& path, std::string& error) {
    std::string why;
    const std::optional<std::string> text = readInputFile(path, kMaxBytes, why);
    if (!text) {
        error = "cannot read settings file " + path + ": " + why;
        return false;
    }
    if (!merge(*text, why)) {
        error = "bad settings file " + path + ": " + why;
        return false;
    }
    return true;
}

std::string Settings::getString(std::string_view path, std::string_view fallback) const {
    const Json* v = lookup(impl_->root, path);
    if (v && v->is_string()) return v->get<std::string>();
    return std::string(fallback);
}

double Settings::getNumber(std::string_view path, double fallback) const {
    const Json* v = lookup(impl_->root, path);
    if (v && v->is_number()) return v->get<double>();
    return fallback;
}

bool Settings::getBool(std::string_view path, bool fallback) const {
    const Json* v = lookup(impl_->root, path);
    if (v && v->is_boolean()) return v->get<bool>();
    return fallback;
}

bool Settings::has(std::string_view path) const { return lookup(impl_->root, path) != nullptr; }

std::vector<std::string> Settings::keys(std::string_view path) const {
    std::vector<std::string> out;
    const Json* v = lookup(impl_->root, path);
    if (v && v->is_object())
        for (auto it = v->begin(); it != v->end(); ++it) out.push_back(it.key());
    return out;
}

}  // namespace salvo
