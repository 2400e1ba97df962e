#include "scene/lab_bench.h"

#include <algorithm>
#include <string>

#include "board/flashing_block.h"
#include "launcher/arc_shot.h"
#include "launcher/ball.h"
#include "launcher/gun.h"
#include "platform/scene.h"

namespace salvo {

void LabBench::start() {
    spawnBlocks();
    launchShot();
}

void LabBench::launchShot() {
    if (Object* old = currentShot.get()) old->remove();
    currentShot = shot ? scene().spawn(shot, {0, 0, 0}) : nullptr;
    // Drawn where it starts from already in this frame, before its start step puts it there.
    if (Object* s = currentShot.get())
        if (const Guns* g = s->get<Guns>(); g && g->pointA) s->setPosition(g->pointA->position());
    sinceShot_ = 0;
}

void LabBench::spawnBlocks() {
    for (std::size_t i = 0; i < blockCells.size(); ++i) {
        const Vec3 cell = blockCells[i];
        const ObjectRef b = block ? scene().spawn(block, cell) : nullptr;
        if (!b) continue;
        // Three strengths in a diagonal pattern, so one volley shows each of them break.
        pending_.push_back({b, cell, 3.0f * static_cast<float>(1 + i % 3)});
        blocks_.push_back(b);
    }
    blocksGone_ = 0;
}

void LabBench::frame() {
    Scene& sc = scene();
    const float dt = sc.time().deltaTime;

    // Plain balls fly as their own fields say; here those come from the launcher, as a ball2's do.
    if (const Object* g = gun.get()) {
        const Gun* launcher = g->get<Gun>();
        for (Object* o : sc.objects()) {
            Ball* b = o->get<Ball>();
            if (!b || b->started() || o->removing()) continue;
            b->speed = launcher ? launcher->force : b->speed;
            b->AB.z = g->rotation().z;
        }
    }

    // Hpg3 takes its hit points from the game controller's level and its target from the new
    // column; the lab has neither, so both are set once its start step has run.
    for (auto it = pending_.begin(); it != pending_.end();) {
        Object* o = it->block.get();
        Hpg3* h = o ? o->get<Hpg3>() : nullptr;
        if (!h) {
            it = pending_.erase(it);
        } else if (h->started()) {
            h->Hp = it->hp;
            h->Y = it->cell.x;
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }

    blocks_.erase(std::remove_if(blocks_.begin(), blocks_.end(), [](const ObjectRef& b) { return !b.get(); }),
                  blocks_.end());
    if (blocks_.empty() && timerReached(blocksGone_ += dt, blocksBackAfter)) spawnBlocks();

    sinceShot_ += dt;
    if (sc.input().keyPressed("G") || timerReached(sinceShot_, shotEvery)) launchShot();

    if (Object* label = logText.get(); label && label->text()) {
        const auto& entries = sc.log().entries();
        std::string text;
        const std::size_t from = entries.size() > static_cast<std::size_t>(logLines) ? entries.size() - logLines : 0;
        for (std::size_t i = from; i < entries.size(); ++i) {
            if (!text.empty()) text += '\n';
            text += entries[i].text;
        }
        label->text()->text = std::move(text);
    }
}

void LabBench::fields(FieldVisitor& v) {
    v.field("gun", gun);
    v.field("shot", shot);
    v.field("shotEvery", shotEvery);
    v.field("block", block);
    v.field("blocksBackAfter", blocksBackAfter);
    v.field("logText", logText);
    v.field("logLines", logLines);
    v.field("currentShot", currentShot);
}

}  // namespace salvo
