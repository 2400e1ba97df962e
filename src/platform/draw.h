#pragma once
// What a drawn object carries. Pictures are named; the art is made at start-up (scene/art).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/math.h"

namespace salvo {

/// A picture made in memory: RGBA8 pixels, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  ///< 0xAARRGGBB
};

/// Every named picture of a run. A picture may be given as a maker, run the first time the picture
/// is asked for: a run that never draws makes none, and one that draws makes only what it shows.
class Art {
public:
    void add(const std::string& name, Picture p) {
        makers_.erase(name);
        pictures_[name] = std::move(p);
    }
    void add(const std::string& name, std::function<Picture()> make) {
        pictures_.erase(name);
        makers_[name] = std::move(make);
    }
    const Picture* find(const std::string& name) const {
        if (auto it = pictures_.find(name); it != pictures_.end()) return &it->second;
        auto m = makers_.find(name);
        if (m == makers_.end()) return nullptr;
        Picture& made = pictures_[name] = m->second();
        makers_.erase(m);
        return &made;
    }
    bool empty() const { return pictures_.empty() && makers_.empty(); }
    /// Every name, made or not.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, p] : pictures_) out.push_back(name);
        for (const auto& [name, m] : makers_) out.push_back(name);
        return out;
    }

private:
    mutable std::map<std::string, Picture> pictures_;
    mutable std::map<std::string, std::function<Picture()>> makers_;
};

/// A picture drawn at the object's placement, `size` world units (canvas units on the canvas) at scale 1.
struct Sprite {
    std::string picture;
    Color tint{};
    Vec2 size{1, 1};
    int layer = 0;  ///< higher draws later (on top) among world sprites
};

/// A fading line behind a moving object (a ball's trail); the runtime records the points.
struct Trail {
    Color color{255, 255, 255, 160};
    float width = 0.5f;  ///< world units at the head
    int maxPoints = 12;
    std::deque<Vec2> points;  ///< newest first
};

/// Named boolean switches that a looks-only animation follows.
struct Animator {
    std::map<std::string, bool> bools;
    void setBool(const std::string& name, bool v) { bools[name] = v; }
    bool getBool(const std::string& name) const {
        auto it = bools.find(name);
        return it != bools.end() && it->second;
    }
    float phase = 0;  ///< looks-only clock, advanced by the runtime while a switch is on
};

}  // namespace salvo
