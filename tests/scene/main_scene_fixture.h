#pragma once
// A main scene on a store "file" that outlives it, and the few moves a player makes on it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "scene/scenes.h"
#include "support/memory_store.h"

namespace salvo::scenetest {

constexpr float kDt = 1.0f / 60.0f;

// What the store's file holds: survives the scene, so a second scene can open the same "file".
using Disk = test::MemoryDisk;
using DiskFile = test::MemoryStoreFile;

/// A scene built by `build` on the default settings with `settings` (JSON) merged over them.
inline std::unique_ptr<Scene> openScene(const std::shared_ptr<Disk>& disk, void (*build)(Scene&),
                                        const char* settings = nullptr) {
    auto scene = std::make_unique<Scene>(std::make_unique<Store>(std::make_unique<DiskFile>(disk)), makeBox2dWorld());
    std::string error;
    EXPECT_TRUE(scene->settings().merge(defaultSettingsJson(), error)) << error;
    if (settings) EXPECT_TRUE(scene->settings().merge(settings, error)) << error;
    build(*scene);
    scene->wakeAll();
    return scene;
}

inline std::unique_ptr<Scene> openMainScene(const std::shared_ptr<Disk>& disk, const char* settings = nullptr) {
    return openScene(disk, &buildMainScene, settings);
}

inline void run(Scene& s, int frames) {
    for (int i = 0; i < frames; ++i) s.frame(kDt);
}

/// Runs frames until `done` holds (checked before each frame); false when it never did.
template <class F>
bool runUntil(Scene& s, int maxFrames, F done) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        s.frame(kDt);
    }
    return done();
}

inline bool shown(Scene& s, const char* control) { return static_cast<bool>(s.findControl(control)); }

/// Shown and not covered by another control: a click there reaches it.
inline bool reachable(Scene& s, const char* control) {
    const ObjectRef c = s.findControl(control);
    return c && s.controlAt(s.canvasPosition(*c)) == c;
}

/// A press and release on the centre of a shown control, as a finger does it.
inline void click(Scene& s, const char* control) {
    const ObjectRef c = s.findControl(control);
    ASSERT_TRUE(c) << control << " is not shown";
    const Vec2 at = s.canvasPosition(*c);
    s.queueInput({InputEvent::Kind::PointerDown, at, {}});
    s.queueInput({InputEvent::Kind::PointerUp, at, {}});
}

inline std::vector<Object*> named(Scene& s, const std::string& name) {
    std::vector<Object*> out;
    for (Object* o : s.objects())
        if (o->name() == name && !o->removing()) out.push_back(o);
    return out;
}

/// A canvas object's rectangle on the canvas.
struct Box {
    Vec2 lo, hi;
    bool holds(const Box& b) const { return b.lo.x >= lo.x && b.lo.y >= lo.y && b.hi.x <= hi.x && b.hi.y <= hi.y; }
    bool meets(const Box& b) const { return b.lo.x < hi.x && lo.x < b.hi.x && b.lo.y < hi.y && lo.y < b.hi.y; }
};

inline Box boxOf(Scene& s, const char* name) {
    const Object& o = *s.findByName(name);
    const Vec2 c = s.canvasPosition(o), k = o.worldScale();
    const Vec2 half{std::abs(o.rect()->size.x * k.x) / 2, std::abs(o.rect()->size.y * k.y) / 2};
    return {c - half, c + half};
}

/// Requests of one kind made so far.
inline int requestCount(Scene& s, const std::string& kind) {
    int n = 0;
    for (const ServiceRequest& r : s.requests().all()) n += r.kind == kind;
    return n;
}

}  // namespace salvo::scenetest
