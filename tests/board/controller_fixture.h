#pragma once
// Test fixture: the controller's fields that pieces and pads read, without its steps, so a test
// sets LV, Balls and Bsx2 itself and nothing else is spawned or stored.
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "platform/scene.h"

namespace salvo::test {

struct QuietController : create {
    void wake() override {}
    void start() override {}
    void frame() override {}
};

/// A "create" object with a quiet controller and a game-over sensor wired to it.
struct ControllerFixture {
    Scene& scene;
    QuietController* ctl = nullptr;
    GameOverCollider* gameOver = nullptr;

    explicit ControllerFixture(Scene& s) : scene(s) {
        Object& c = scene.create("create");
        c.setTag("create");
        ctl = &c.add<QuietController>();
        Object& g = scene.create("GameOverCollider");
        gameOver = &g.add<GameOverCollider>();
        ctl->GGameOverCollider = g.ref();
    }
};

}  // namespace salvo::test
