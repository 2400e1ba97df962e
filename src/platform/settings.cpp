#include "platform/settings.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace salvo {

// Insertion order is kept so keys() lists members as the file wrote them.
using Json = nlohmann::ordered_json;

struct Settings::Impl {
    Json root = Json::object();
};

namespace {

// Objects merge member by member; anything else (numbers, strings, arrays) replaces.
void deepMerge(Json& into, const Json& from) {
    if (!into.is_object() || !from.is_object()) {
        into = from;
        return;
    }
    for (auto it = from.begin(); it != from.end(); ++it) {
        auto found = into.find(it.key());
        if (found == into.end())
            into[it.key()] = it.value();
        else
            deepMerge(*found, it.value());
    }
}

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
    Json parsed;
    try {
        parsed = Json::parse(json.begin(), json.end());
    } catch (const Json::exception& e) {
        // A number too large for a double is out_of_range, not a parse error.
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and why.
        std::string_view what = e.what();
        if (auto end = what.find("] "); !what.empty() && what[0] == '[' && end != std::string_view::npos)
            what.remove_prefix(end + 2);
        error = std::string(what);
        return false;
    }
    if (!parsed.is_object()) {
        error = "settings must be a JSON object";
        return false;
    }
    deepMerge(impl_->root, parsed);
    return true;
}

bool Settings::mergeFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read settings file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = "cannot read settings file " + path;
        return false;
    }
    std::string why;
    if (!merge(text.str(), why)) {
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
