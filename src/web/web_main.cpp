// Salvo in the browser. The page owns the main loop: it calls one window frame per animation frame,
// so the host lives on the heap (main returns at once). After every frame that committed the store,
// the page copies the store's folder to IndexedDB; it also calls in here when it is hidden or left.
#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/dump.h"
#include "app/host.h"
#include "app/options.h"
#include "app/profile_dump.h"
#include "platform/camera.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace {

salvo::Host* gHost = nullptr;
long gCommitsSaved = 0;
bool gEnded = false;

// The page coalesces these: at most one copy runs, and one more follows if asked meanwhile.
void saveToIndexedDb() {
    EM_ASM({
        if (Module.salvoSync) Module.salvoSync();
    });
}

void saveIfCommitted() {
    const long commits = gHost->scene().store().commitCount();
    if (commits == gCommitsSaved) return;
    gCommitsSaved = commits;
    saveToIndexedDb();
}

// The page's tests and measurements wait for this: the run is over, whether it played or refused.
void tellPageEnded() {
    EM_ASM({
        if (Module.salvoEnded) Module.salvoEnded();
    });
}

void endRun() {
    gEnded = true;
    emscripten_cancel_main_loop();
    saveToIndexedDb();
    tellPageEnded();
}

// A measurement (?args=--headless ...): every frame at once, then the dump and the store.
void runHeadless() {
    gHost->run();
    gHost->shutdown();
    endRun();
}

bool gHeadless = false;

// The frames before the scene is built: the score server's session settles first.
bool settled() {
    int status = 0;
    if (!gHost->settle(status)) return false;
    if (status != 0) {
        endRun();
        return false;
    }
    gCommitsSaved = gHost->scene().store().commitCount();
    if (gHeadless) {
        runHeadless();
        return false;
    }
    return true;
}

void frame() {
    if (gEnded) return;
    try {
        if (gHost->settling() && !settled()) return;
        if (gHost->windowFrame()) {
            saveIfCommitted();
            return;
        }
        gHost->shutdown();
        endRun();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "salvo: %s\n", e.what());
        gEnded = true;
        emscripten_cancel_main_loop();
        tellPageEnded();
    }
}

}  // namespace

extern "C" {

/// The page was hidden or is being left: what the frame changed is committed (a board advance still
/// open stays out of the file) and the copy to IndexedDB starts at once.
EMSCRIPTEN_KEEPALIVE void salvo_page_hidden() {
    if (!gHost || gEnded) return;
    gHost->scene().store().commit();
    gCommitsSaved = gHost->scene().store().commitCount();
    saveToIndexedDb();
}

/// A phone's Back: 1 when the title is the topmost screen, where Back leaves the page; else the
/// game is given Escape (closing the topmost screen or pausing, as the key does) and 0.
EMSCRIPTEN_KEEPALIVE int salvo_back() {
    if (!gHost || gEnded || gHost->settling()) return 0;
    salvo::Scene& scene = gHost->scene();
    const salvo::ObjectRef play = scene.findControl("Play4L");
    if (play && play->activeInHierarchy() && scene.controlAt(scene.canvasPosition(*play)) == play) return 1;
    scene.queueInput({salvo::InputEvent::Kind::KeyDown, {}, "Escape"});
    scene.queueInput({salvo::InputEvent::Kind::KeyUp, {}, "Escape"});
    return 0;
}

/// The game's state as the headless host's --dump writes it, for the page's tests.
EMSCRIPTEN_KEEPALIVE const char* salvo_dump() {
    static std::string text;
    text = gHost ? salvo::dumpScene(gHost->scene(), gHost->framesRun()).dump() : "null";
    return text.c_str();
}

/// The frame profile so far, as the "profile" section of a dump: each phase's median, 99th
/// percentile and maximum.
EMSCRIPTEN_KEEPALIVE const char* salvo_profile() {
    static std::string text;
    text = gHost ? salvo::profileJson(gHost->profile(), gHost->scene().store().commitCount(), 0).dump() : "null";
    return text.c_str();
}

/// Frames run so far.
EMSCRIPTEN_KEEPALIVE long salvo_frames() { return gHost ? gHost->framesRun() : 0; }

/// Where the control named `name` is, for tests that touch it: {"shown", "x", "y"} in canvas units
/// (origin at the centre, y up) and the world point under it; null when there is no such control.
EMSCRIPTEN_KEEPALIVE const char* salvo_control(const char* name) {
    static std::string text;
    text = "null";
    if (!gHost) return text.c_str();
    salvo::Scene& scene = gHost->scene();
    const salvo::ObjectRef control = scene.findControl(name);
    if (!control) return text.c_str();
    const salvo::Vec2 at = control->onCanvas() ? scene.canvasPosition(*control)
                                               : scene.camera().worldToCanvas(control->position().xy());
    const salvo::Vec2 world = scene.camera().canvasToWorld(at);
    text = nlohmann::json{{"shown", control->activeInHierarchy()},
                          {"x", at.x},
                          {"y", at.y},
                          {"worldX", world.x},
                          {"worldY", world.y}}
               .dump();
    return text.c_str();
}

/// The canvas the game lays itself out on, in canvas units: 1280 x 720, or 720 x 1280 upright.
EMSCRIPTEN_KEEPALIVE const char* salvo_canvas() {
    static std::string text;
    if (!gHost) return "null";
    const salvo::CanvasShape c = gHost->scene().canvas();
    text = nlohmann::json{{"width", c.width}, {"height", c.height}}.dump();
    return text.c_str();
}

/// The canvas point (canvas units) of a world point.
EMSCRIPTEN_KEEPALIVE const char* salvo_world_to_canvas(float x, float y) {
    static std::string text;
    if (!gHost) return "null";
    const salvo::Vec2 at = gHost->scene().camera().worldToCanvas({x, y});
    text = nlohmann::json{{"x", at.x}, {"y", at.y}}.dump();
    return text.c_str();
}
}

int main(int argc, char** argv) {
    salvo::CommandLine commandLine = salvo::parseCommandLine(argc, argv);
    if (!commandLine.run) {
        std::FILE* out = commandLine.status == 0 ? stdout : stderr;
        std::fputs(commandLine.message.c_str(), out);
        if (!commandLine.message.empty() && commandLine.message.back() != '\n') std::fputc('\n', out);
        tellPageEnded();
        return commandLine.status;
    }
    gHeadless = commandLine.options.headless;
    try {
        gHost = new salvo::Host(std::move(commandLine.options));
        if (int status = gHost->build(); status != 0) {
            tellPageEnded();
            return status;
        }
        if (gHeadless && !gHost->settling()) {
            gHost->run();
            gEnded = true;
            const int status = gHost->shutdown();
            saveToIndexedDb();
            tellPageEnded();
            return status;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "salvo: %s\n", e.what());
        tellPageEnded();
        return 1;
    }
    gCommitsSaved = gHost->scene().store().commitCount();
    // 0: at the browser's own frame rate, through requestAnimationFrame. main's frame is left here.
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
