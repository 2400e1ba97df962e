#pragma once
// A scene on a memory store with the offline services installed, and small scene builders for
// the service behaviours' tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/services_setup.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"

namespace salvo::testing {

class ServiceScene {
public:
    /// The settings are merged in order before the services are built (some read them only then).
    explicit ServiceScene(const std::string& settings = "{}", bool headless = true, const std::string& over = "{}") {
        std::string error;
        EXPECT_TRUE(scene.settings().merge(settings, error)) << error;
        EXPECT_TRUE(scene.settings().merge(over, error)) << error;
        services = installOfflineServices(scene, ":memory:", headless);
    }

    /// Runs frames the way the host does: the services' clock, then the scene's frame.
    void frames(int n = 1, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) {
            services->update(dt);
            scene.frame(dt);
        }
    }

    Object& button(const std::string& name, const std::string& caption = "", Vec2 at = {}) {
        Object& o = scene.create(name);
        o.setOnCanvas(true);
        o.setLocalPosition({at.x, at.y, 0});
        o.addRect({{160, 60}});
        o.addButton();
        if (!caption.empty()) {
            Object& c = scene.create(name + "Caption", o.ref());
            c.addRect({{160, 60}});
            c.addText({caption});
        }
        return o;
    }

    Object& label(const std::string& name, const std::string& text) {
        Object& o = scene.create(name);
        o.setOnCanvas(true);
        o.addRect({{300, 40}});
        o.addText({text});
        return o;
    }

    /// A pointer down and up on the centre of the shown control named `name`, then one frame.
    void click(const std::string& name) {
        ObjectRef c = scene.findControl(name);
        ASSERT_TRUE(c) << "no control named " << name << " is shown";
        const Vec2 at = scene.canvasPosition(*c);
        scene.queueInput({InputEvent::Kind::PointerDown, at, {}});
        scene.queueInput({InputEvent::Kind::PointerUp, at, {}});
        frames();
    }

    std::vector<std::string> serviceLog() { return scene.log().lines(LogChannel::Service); }
    std::vector<std::string> generalLog() { return scene.log().lines(LogChannel::General); }

    /// Kinds of the requests made so far, in order.
    std::vector<std::string> requestKinds() {
        std::vector<std::string> out;
        for (const auto& r : scene.requests().all()) out.push_back(r.kind);
        return out;
    }
    /// Arguments of every request of `kind`, in order.
    std::vector<std::vector<std::string>> requests(const std::string& kind) {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : scene.requests().all())
            if (r.kind == kind) out.push_back(r.args);
        return out;
    }

    /// Signs the offline profile in as (`id`, `name`) and waits for the answer.
    void signInAs(const std::string& id, const std::string& name) {
        std::string error;
        ASSERT_TRUE(scene.settings().merge(
            R"({"signin":{"offline":{"player_id":")" + id + R"(","display_name":")" + name + R"("}}})", error));
        services->signIn.signIn({}, [](const SignInResult& r) { ASSERT_TRUE(r.succeeded); });
        frames();
    }

    Scene scene{std::make_unique<Store>(), makeBox2dWorld()};
    std::unique_ptr<OfflineServices> services;  // after the scene: destroyed first
};

}  // namespace salvo::testing
