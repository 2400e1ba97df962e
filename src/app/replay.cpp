/*
 * Records a run as its input events plus digests of the game state, and plays such a recording
 * again to see whether the same states come out. The recorder and the player both work around each
 * step: input before it, digest after it. Checking decodes the bytes, builds a fresh scene from
 * the recorded start, then steps it until the end or the first digest that differs. Separate
 * digests of the saved game alone describe where a run started and ended.
 */
#include "app/replay.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/build_id.h"
#include "app/host_services.h"
#include "board/store_layout.h"
#include "flow/game_controller.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "scene/scenes.h"

namespace salvo {

namespace {

// A running hash: each byte is mixed in before the multiplication, so the order of the calls
// matters as much as the values. Adding, removing or reordering a field changes the digests and
// makes existing recordings diverge.
struct Digest {
    std::uint64_t h = 14695981039346656037ull;
    void bytes(const void* p, std::size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= c[i];
            h *= 1099511628211ull;
        }
    }
    template <class T>
    void value(T v) {
        // Hashes the raw bytes, so T must have no padding. For floating point this is stricter
        // than ==: 0.0 and -0.0 give different digests.
        bytes(&v, sizeof v);
    }
    // Widths fixed here, not by the platform: a browser's size_t and long are 32 bits, and its
    // digests must be the desktop's.
    void text(const std::string& s) {
        // The length goes first so that neighbouring texts cannot run together: "ab", "c" and "a",
        // "bc" hash differently.
        value(static_cast<std::uint64_t>(s.size()));
        bytes(s.data(), s.size());
    }
    void vec(Vec3 v) {
        value(v.x);
        value(v.y);
        value(v.z);
    }
};

}  // namespace

std::uint64_t stateDigest(Scene& scene) {
    Digest d;
    d.value(static_cast<std::int64_t>(scene.time().frame));
    d.value(scene.time().timeScale);
    for (const Object* o : scene.objects()) {
        if (o->outsideGame()) continue;  // the host's, shown by one host and not by another
        d.value(o->id());
        d.text(o->name());
        d.text(o->tag());
        d.value(o->activeSelf());
        d.vec(o->position());
        d.vec(o->rotation());
        d.vec(o->scale());
        if (const Body* b = o->body()) {
            const Vec2 v = b->velocity();
            d.value(v.x);
            d.value(v.y);
        }
    }
    scene.store().forEachInOrder([&](const std::string& key, const StoreValue& value) {
        d.text(key);
        // The type is part of the digest, which keeps an integer entry apart from a real one.
        d.value(value.type);
        if (value.type == StoreValue::Type::Int)
            d.value(value.i);
        else
            d.value(value.r);
    });
    return d.h;
}

int currentLevel(Scene& scene) {
    const ObjectRef controller = scene.findWithTag("create");
    if (!controller) return 0;
    const create* c = controller->get<create>();
    return c ? c->LV : 0;
}

std::uint64_t gameStateDigest(const std::vector<StoreEntry>& entries) {
    std::vector<const StoreEntry*> kept;
    for (const StoreEntry& e : entries) {
        // A cell here is a saved-game key other than LV and Balls. Cells holding 0 are left out,
        // so a store with a cell set to 0 and a store without that cell give the same digest. LV,
        // Balls and Continue count even at 0.
        const bool cell = e.key != keys::LV.name && e.key != keys::Balls.name && isSavedGameKey(e.key);
        const bool empty = e.value.type == StoreValue::Type::Int ? e.value.i == 0 : e.value.r == 0;
        if (cell ? !empty : (isSavedGameKey(e.key) || e.key == keys::Continue.name)) kept.push_back(&e);
    }
    // Sorting by key makes the digest independent of the order in which the entries arrive.
    std::sort(kept.begin(), kept.end(), [](const StoreEntry* a, const StoreEntry* b) { return a->key < b->key; });
    Digest d;
    for (const StoreEntry* e : kept) {
        d.text(e->key);
        d.value(e->value.type);
        if (e->value.type == StoreValue::Type::Int)
            d.value(e->value.i);
        else
            d.value(e->value.r);
    }
    return d.h;
}

// Loads the saved-game entries into a temporary store, then probes 11 columns by 11 rows, 121
// cells in all. A single cell that is not 0 means a board to resume; an empty list of entries
// counts as a new game.
bool startsNewGame(const std::vector<StoreEntry>& entries) {
    Store store;
    for (const StoreEntry& e : entries)
        if (isSavedGameKey(e.key)) {
            if (e.value.type == StoreValue::Type::Int)
                store.setInt(e.key, e.value.i);
            else
                store.setReal(e.key, e.value.r);
        }
    // The cells the controller looks at to resume (create::是否擁有紀錄).
    for (int x = 0; x <= 40; x += 4)
        for (int y = -20; y <= 20; y += 4)
            if (store.getInt(cellKey(x, y)) != 0) return false;
    return true;
}

// Keeps the start state, seed and settings it is given, but drops events and checkpoints, which
// this run records afresh.
ReplayRecorder::ReplayRecorder(Replay start) : replay_(std::move(start)) {
    replay_.events.clear();
    replay_.checkpoints.clear();
}

void ReplayRecorder::beforeStep(Scene& scene, long step) {
    for (InputEvent& e : scene.pendingInput()) {
        if (replay_.events.size() >= ReplayLimits::kEvents) break;  // past four hours' worth: the file stops growing
        // The rounded position is written back to the pending event, not just to the file. The
        // live game must step on the same coordinates that playback will feed it, or the two would
        // drift apart.
        e.canvas = {quantizeCanvas(e.canvas.x), quantizeCanvas(e.canvas.y)};
        replay_.events.push_back({step, e});
    }
}

void ReplayRecorder::afterStep(Scene& scene, long step) {
    steps_ = step + 1;
    // Steps count from 0, so an interval of 60, for example, would put checkpoints after steps 59
    // and 119.
    if ((step + 1) % kCheckpointInterval == 0) replay_.checkpoints.push_back({step, stateDigest(scene)});
}

Replay ReplayRecorder::finish(Scene& scene) const {
    // Works on a copy, so recording can go on and finish can be called again later.
    Replay r = replay_;
    r.steps = std::min(steps_, ReplayLimits::kSteps);
    while (!r.checkpoints.empty() && r.checkpoints.back().step >= r.steps) r.checkpoints.pop_back();
    while (!r.events.empty() && r.events.back().step >= r.steps) r.events.pop_back();
    // The last step gets a checkpoint unless the interval has just put one there. Otherwise the
    // steps after the last regular checkpoint would go uncompared.
    if (r.steps > 0 && (r.checkpoints.empty() || r.checkpoints.back().step != r.steps - 1))
        r.checkpoints.push_back({r.steps - 1, stateDigest(scene)});
    r.finalLevel = currentLevel(scene);
    return r;
}

void ReplayPlayer::beforeStep(Scene& scene, long step) {
    const auto& events = replay_->events;
    // The cursor only moves forward, so steps must be passed in ascending order. Events from steps
    // already gone by are skipped, not queued late.
    for (; nextEvent_ < events.size() && events[nextEvent_].step <= step; ++nextEvent_)
        if (events[nextEvent_].step == step) scene.queueInput(events[nextEvent_].event);
}

// Gives a starting point 30 steps before the first press of a pointer or key, but not below 0: a
// press at step 100 gives 70, one at step 12 gives 0. Without a press it is 0.
long firstMoveStep(const Replay& replay) {
    constexpr long kLead = 30;
    for (const ReplayEvent& e : replay.events)
        if (e.event.kind == InputEvent::Kind::PointerDown || e.event.kind == InputEvent::Kind::KeyDown)
            return std::max(0L, e.step - kLead);
    return 0;
}

void ReplayPlayer::afterStep(Scene& scene, long step) {
    const auto& checkpoints = replay_->checkpoints;
    while (nextCheckpoint_ < checkpoints.size() && checkpoints[nextCheckpoint_].step < step) ++nextCheckpoint_;
    if (nextCheckpoint_ >= checkpoints.size() || checkpoints[nextCheckpoint_].step != step) return;
    ++compared_;
    // Only the first difference is kept, and no further digests are computed after it.
    if (!diverged_ && stateDigest(scene) != checkpoints[nextCheckpoint_].digest) diverged_ = step;
    ++nextCheckpoint_;
}

ReplayScene::~ReplayScene() {
    services.offline.reset();  // the services hold on to the scene
    scene.reset();
}

// Returns null and sets error when settings do not merge. The order matters: store, seed, settings
// and leaderboards are all in place before the scene's objects are built, so those objects start
// from the recorded state.
std::unique_ptr<ReplayScene> buildReplayScene(const Replay& replay, std::string& error) {
    auto store = std::make_unique<Store>();
    for (const StoreEntry& e : replay.startStore) {
        if (e.value.type == StoreValue::Type::Int)
            store->setInt(e.key, e.value.i);
        else
            store->setReal(e.key, e.value.r);
    }
    auto out = std::make_unique<ReplayScene>();
    out->scene = std::make_unique<Scene>(std::move(store), makeBox2dWorld());
    Scene& scene = *out->scene;
    scene.random().seed(replay.seed);
    if (!scene.settings().merge(defaultSettingsJson(), error)) return nullptr;
    // Merged over the defaults, but before the merge that sets the server, so a server named in
    // the recording does not win.
    if (!replay.settings.empty() && !scene.settings().merge(replay.settings, error)) {
        error = "its settings are not valid: " + error;
        return nullptr;
    }
    // Nothing outside opens while checking: a web page is only recorded, and no score server is
    // asked (an online game's replay is checked on the server itself).
    scene.settings().merge(R"({"online": {"server": ""}})", error);
    installServices(scene, out->services, HostKind::Headless, "",
                    replay.windowServices ? HostKind::Window : HostKind::Headless);
    out->services.offline->leaderboards.restore(replay.leaderboards);
    if (replay.scene == "lab")
        buildLabScene(scene);
    else
        buildMainScene(scene);
    scene.wakeAll();
    return out;
}

ReplayVerdict checkReplay(std::string_view replayBytes) {
    ReplayVerdict v;
    v.thisBuild = buildName();
    std::string error;
    const auto replay = decodeReplay(replayBytes, error);
    if (!replay) {
        v.outcome = ReplayVerdict::Damaged;
        v.message = error;
        return v;
    }
    v.recordedBuild = replay->build;
    v.finalLevel = replay->finalLevel;
    v.steps = replay->steps;
    v.scene = replay->scene;
    v.seed = replay->seed;
    v.settings = replay->settings;
    // Filled in before the build is compared, so a recording from another build still reports its
    // start.
    v.newGame = startsNewGame(replay->startStore);
    v.startHead = gameStateDigest(replay->startStore);
    if (replay->build != v.thisBuild) {
        v.outcome = ReplayVerdict::ForeignBuild;
        v.message = "recorded by build " + replay->build + ", this is build " + v.thisBuild;
        return v;
    }
    auto built = buildReplayScene(*replay, error);
    if (!built) {
        v.outcome = ReplayVerdict::Damaged;
        v.message = "not a playable replay: " + error;
        return v;
    }
    Scene& scene = *built->scene;
    scene.log().setEcho(false);
    scene.setTimed(false);
    ReplayPlayer player(*replay);
    ObjectRef controller;
    for (long step = 0; !player.done(step); ++step) {
        // Input is queued before the frame that consumes it, and the digest is taken after that
        // frame. Moving either across the frame would shift the events or digests by a step.
        player.beforeStep(scene, step);
        built->services.offline->update(kReplayStep);
        scene.frame(kReplayStep);
        scene.takeSounds();
        player.afterStep(scene, step);
        if (!controller) controller = scene.findWithTag("create");
        if (const create* c = controller ? controller->get<create>() : nullptr)
            v.bestLevel = std::max(v.bestLevel, c->LV);
        if (player.firstDivergentStep()) break;  // nothing later can be trusted
    }
    v.replayedLevel = currentLevel(scene);
    // Uses the same digest as startHead, so the end of one run and the start of the next match
    // when they hold the same saved game.
    v.endHead = gameStateDigest(scene.store().durableEntries());
    if (const auto at = player.firstDivergentStep()) {
        v.outcome = ReplayVerdict::Diverged;
        v.firstDivergentStep = *at;
        v.message = "diverged: the game differs after step " + std::to_string(*at) + " of " +
                    std::to_string(replay->steps);
    } else if (v.replayedLevel != replay->finalLevel) {
        // The claimed level is a separate field that no digest covers, so it is compared even when
        // all digests matched. No single step is to blame, so the last one is reported.
        v.outcome = ReplayVerdict::Diverged;
        v.firstDivergentStep = replay->steps - 1;
        v.message = "diverged: level " + std::to_string(v.replayedLevel) + " at the end, the replay claims " +
                    std::to_string(replay->finalLevel);
    } else {
        v.outcome = ReplayVerdict::Reproduced;
        v.message = "reproduced: level " + std::to_string(v.replayedLevel) + " after " + std::to_string(replay->steps) +
                    " steps, " + std::to_string(player.digestsCompared()) + " digests matched";
    }
    return v;
}

}  // namespace salvo
