#pragma once
// The Box2D physics backend, for hosts and tests: game code sees only platform/physics.h.
#ifndef SALVO_BACKEND_BOX2D
#error "platform/box2d/ is a backend: only what links salvo_box2d (hosts, tests) includes it"
#endif
#include <memory>

#include "platform/physics.h"

namespace salvo {

std::unique_ptr<PhysicsWorld> makeBox2dWorld();

}  // namespace salvo
