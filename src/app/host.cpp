#include "app/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autoplay.h"
#include "app/build_id.h"
#include "app/dump.h"
#include "app/fixed_steps.h"
#include "app/kept_runs.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/output_file.h"
#include "platform/scene.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/events.h"
#include "platform/sdl/video.h"
#include "platform/sqlite/sqlite_store.h"
#include "scene/scenes.h"
#include "scene/ui_kit.h"

namespace salvo {

namespace {

// Set by SIGINT/SIGTERM; the loop ends at the next frame and the run shuts down as on a quit.
volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void onStopSignal(int) { gStopRequested = 1; }

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// On Linux a window needs an X11 or Wayland display; elsewhere SDL finds out by itself.
bool displayAvailable() {
#ifdef __linux__
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// store.sqlite in SDL's per-user preference folder for Salvo (lab.sqlite for the lab, whose test
// scores and shots must not touch the player's game); empty when there is none, and `why` says so
// when SDL could not be asked.
std::string defaultStorePath(const std::string& scene, std::string& why) {
    // An empty or relative XDG_DATA_HOME is to be ignored (the XDG base directory rules); SDL would
    // take it as given and put the store under /salvo/ or wherever the game was started.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] != '/') ::unsetenv("XDG_DATA_HOME");
    const SdlBackend* sdl = sdlBackend(why);
    const std::string folder = sdl ? sdl->prefPath() : std::string();
    if (folder.empty()) return {};
    return folder + (scene == "lab" ? "lab.sqlite" : "store.sqlite");
}

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Settings text with the offline leaderboards' clock pinned to now, unless it is pinned already.
std::string withPinnedClock(const std::string& text) {
    nlohmann::json j = text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return text;  // checked when read; never the case
    // Settings of another shape under these names are the file's to keep; the clock stays unpinned.
    nlohmann::json& leaderboard = j["leaderboard"];
    if (leaderboard.is_null()) leaderboard = nlohmann::json::object();
    if (!leaderboard.is_object()) return text;
    nlohmann::json& offline = leaderboard["offline"];
    if (offline.is_null()) offline = nlohmann::json::object();
    if (!offline.is_object() || offline.contains("now_ms")) return text;
    using namespace std::chrono;
    offline["now_ms"] = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return j.dump();
}

// Without a display the window host shows what the game does: this many frames of the bot.
constexpr long kFallbackFrames = 300;

// A folder of the demo's own for its screenshot (the working folder may be a checkout); empty
// when none can be made.
std::string demoFolder(std::string& why) {
    std::error_code ec;
    const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    std::string pattern = ((ec ? std::filesystem::path("/tmp") : tmp) / "salvo-demo-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        why = std::strerror(errno);
        return {};
    }
    return pattern;
}

}  // namespace

Host::Host(Options options) : options_(std::move(options)) {}

Host::~Host() {
    // The services hold on to the scene; the scene (and the store's file, which logs into bootLog_)
    // goes before the log file closes.
    services_.offline.reset();
    scene_.reset();
    audio_.reset();
    video_.reset();
    if (logFile_) std::fclose(logFile_);
}

namespace {

// The store and the files SQLite, the leaderboards, the online services and the kept replays keep
// beside it.
std::vector<std::string> storeFiles(const std::string& store) {
    std::vector<std::string> out;
    for (const std::string& base : {store, leaderboardDbPathFor(store)})
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) out.push_back(base + suffix);
    for (const char* own : {".game.replay", ".previous.replay", ".best.replay", ".account.json", ".kept-scores.json"})
        out.push_back(store + own);
    return out;
}

// True when `output` is one of the runs an online game keeps beside `store` (STORE.run-N.replay).
bool isKeptRun(const std::string& output, const std::string& store) {
    namespace fs = std::filesystem;
    std::error_code ec, ec2;
    const fs::path o = fs::weakly_canonical(fs::absolute(output, ec), ec);
    const fs::path st = fs::weakly_canonical(fs::absolute(store, ec2), ec2);
    if (ec || ec2 || o.parent_path() != st.parent_path()) return false;
    const std::string name = o.filename().string(), prefix = st.filename().string() + ".run-";
    return name.starts_with(prefix) && name.ends_with(".replay");
}

// True when `output` is `file`, by name (links and ".." resolved) or as the same file on disk.
bool sameFile(const std::string& output, const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec, ec2;
    if (fs::equivalent(output, file, ec) && !ec) return true;
    const fs::path a = fs::weakly_canonical(fs::absolute(output, ec), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(file, ec2), ec2);
    return !ec && !ec2 && a == b;
}

}  // namespace

bool Host::playWithoutDisplay(const std::string& why) {
    if (!options_.recordPath.empty()) {
        std::fprintf(stderr,
                     "salvo: --record: cannot record a window game without a display (%s); "
                     "add --headless to record a headless run\n",
                     why.c_str());
        return false;
    }
    options_.headless = true;
    if (options_.replay) {
        std::printf("salvo: no display (%s); playing the replay headless\n", why.c_str());
        std::fflush(stdout);
        return true;
    }
    fallback_ = true;
    options_.autoplay = true;
    if (!options_.frames) options_.frames = kFallbackFrames;
    if (options_.screenshotPath.empty()) {
        std::string noFolder;
        if (const std::string folder = demoFolder(noFolder); !folder.empty())
            options_.screenshotPath = folder + "/screenshot.png";
        else
            std::fprintf(stderr, "salvo: no folder for the demo's screenshot (%s); playing without one\n",
                         noFolder.c_str());
    }
    std::printf(
        "salvo: no display (%s); playing %ld frames headless with the autoplay bot instead, offline on a "
        "memory store\n",
        why.c_str(), *options_.frames);
    std::fflush(stdout);
    return true;
}

int Host::build() {
    // From here on a stop signal ends the run cleanly, even one that comes while it starts.
    installStopSignals();

    // An output written over the saved game would destroy it; checked before anything is written.
    std::string noFolder;
    const std::string storeFile = options_.storePath.empty() ? defaultStorePath(options_.scene, noFolder)
                                                             : options_.storePath;
    if (!storeFile.empty()) {
        const std::pair<const char*, const std::string*> outputs[] = {{"--log", &options_.logPath},
                                                                      {"--dump", &options_.dumpPath},
                                                                      {"--screenshot", &options_.screenshotPath},
                                                                      {"--record", &options_.recordPath}};
        for (const auto& [option, path] : outputs) {
            if (path->empty()) continue;
            if (isKeptRun(*path, storeFile)) {
                std::fprintf(stderr, "salvo: %s: %s is a run kept beside the store; choose another file\n", option,
                             path->c_str());
                return 2;
            }
            for (const std::string& file : storeFiles(storeFile)) {
                if (!sameFile(*path, file)) continue;
                std::fprintf(stderr, "salvo: %s: %s is the store's file %s; choose another file\n", option,
                             path->c_str(), file.c_str());
                return 2;
            }
        }
    }
    std::string error;
    if (!options_.headless) {
        if (!displayAvailable())
            error = "DISPLAY and WAYLAND_DISPLAY are unset";
        else if (const SdlBackend* sdl = sdlBackend(error))
            video_ = sdl->openWindow(options_.windowWidth, options_.windowHeight, error);
        if (!video_ && !playWithoutDisplay(error)) return 1;
    }
    if (options_.headless && !options_.screenshotPath.empty()) {
        if (const SdlBackend* sdl = sdlBackend(error))
            video_ = sdl->openHeadless(options_.windowWidth, options_.windowHeight, error);
        if (!video_) {
            std::fprintf(stderr, "salvo: cannot draw headless screenshots: %s\n", error.c_str());
            return 1;
        }
    }
    // Opened once the display is settled: a recording refused for want of one leaves no file behind.
    if (!options_.logPath.empty()) {
        const int fd = openForWriting(options_.logPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        logFile_ = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
        if (!logFile_) {
            const int err = errno;
            if (fd >= 0) ::close(fd);
            std::fprintf(stderr, "salvo: cannot write the log %s: %s\n", options_.logPath.c_str(),
                         writeFailure(err).c_str());
            return 1;
        }
    }

    // The store. A demo without a display never touches the player's saved game, even one named
    // by --store.
    std::unique_ptr<StoreFile> file;
    std::string storePath;  // of the file in use; empty for a memory store
    const Replay* replay = options_.replay ? &*options_.replay : nullptr;
    if (fallback_ || (replay && options_.storePath.empty())) {
        bootLog_.general(replay ? "store: the replay plays on a memory store; the saved game is left as it is"
                                : "store: the demo plays on a memory store; the saved game is left as it is");
    } else {
        const std::string& path = storeFile;
        if (path.empty())
            bootLog_.general("store: there is no preference folder for Salvo" +
                             (noFolder.empty() ? std::string() : " (" + noFolder + ")") +
                             "; playing on a memory store, nothing will be saved");
        else {
            bool inUse = false;
            if (!(file = openSqliteStore(path, bootLog_, &inUse))) {
                if (inUse) {
                    std::fprintf(stderr, "salvo: the store %s is in use by another running game\n", path.c_str());
                    return 2;
                }
                bootLog_.general("store: cannot open " + path + "; playing on a memory store, nothing will be saved");
            } else {
                storePath = path;
            }
        }
    }
    auto store = file ? std::make_unique<Store>(std::move(file), &bootLog_) : std::make_unique<Store>();
    if (replay) {
        for (const StoreEntry& e : replay->startStore) {
            if (e.value.type == StoreValue::Type::Int)
                store->setInt(e.key, e.value.i);
            else
                store->setReal(e.key, e.value.r);
        }
        store->commit();
        options_.scene = replay->scene;
        options_.settingsText = replay->settings;
        options_.seed = replay->seed;
        options_.dt = kReplayStep;
        options_.frames = replay->steps;
    }
    storePath_ = storePath;
    prepareKeptReplays();
    startStore_ = store->entries();
    scene_ = std::make_unique<Scene>(std::move(store), makeBox2dWorld());

    Log& log = scene_->log();
    log.setSink(logFile_);
    log.setEcho(!options_.headless);
    pumpBootLog();

    seed_ = options_.seed ? *options_.seed : options_.headless ? 1u : std::random_device{}();
    const bool recording = !replay && (!options_.recordPath.empty() || !keptPath_.empty());
    // A window's leaderboards count time from the wall clock; a recorded run pins where it starts,
    // so that the replay's clock reads the same.
    if (recording && !options_.headless) options_.settingsText = withPinnedClock(options_.settingsText);
    scene_->random().seed(seed_);

    if (!scene_->settings().merge(defaultSettingsJson(), error)) {
        std::fprintf(stderr, "salvo: the built-in settings are broken: %s\n", error.c_str());
        return 1;
    }
    // Checked when the command line was read, so this cannot fail on a file that changed since.
    if (!options_.settingsText.empty() && !scene_->settings().merge(options_.settingsText, error)) {
        std::fprintf(stderr, "salvo: --settings: %s is not valid settings: %s\n", options_.settingsPath.c_str(),
                     error.c_str());
        return 2;
    }
    // A replay asks no score server, whatever its settings name: it signs in from what it recorded
    // of its session, and a file from elsewhere sends no request anywhere.
    // The demo without a display goes nowhere either: it would sign a new player in and post its
    // score at every run.
    if (replay || fallback_) scene_->settings().merge(R"({"online": {"server": ""}})", error);

    if (!options_.headless) {
        if (const SdlBackend* sdl = sdlBackend(error)) {  // loaded: the window is open
            audio_ = sdl->openAudio(log);
            sdlEvents_ = sdl->events();
        }
    }
    scene_->recordSounds(!options_.dumpPath.empty());
    const HostKind kind = options_.headless ? HostKind::Headless : HostKind::Window;
    HostKind videos = kind;
    if (replay) videos = replay->windowServices ? HostKind::Window : HostKind::Headless;
    // A replay's leaderboards are its own, in memory: one left beside --store would answer with
    // other scores.
    installServices(*scene_, services_, replay ? HostKind::Headless : kind, replay ? std::string() : storePath, videos);
    if (OnlineServices* online = services_.offline->online.get()) {
#ifdef __EMSCRIPTEN__
        // The page cannot wait: its answers arrive between its frames, and settle() takes them then.
        settling_ = !online->settle();
#else
        // Each request is bounded by its timeout, up to a minute; a stop signal need not wait for
        // them: the game goes on offline and stops at its first frame. The window answers meanwhile
        // (else the desktop calls it hung), and closing it ends the wait and the run.
        const auto stopWaiting = [this] {
            if (sdlEvents_ && video_) {
                closedWhileSettling_ = closedWhileSettling_ || sdlEvents_->poll(*scene_, *video_).quit;
                // Presses on a window that shows nothing yet are not for the game to come.
                std::erase_if(scene_->pendingInput(),
                              [](const InputEvent& e) { return e.kind != InputEvent::Kind::SightLost; });
            }
            return gStopRequested != 0 || closedWhileSettling_;
        };
        if (!online->waitSettled(stopWaiting)) {
            scene_->log().general(closedWhileSettling_
                                      ? "online: the window was closed before the score server answered"
                                      : "online: stopped before the score server answered; playing offline");
            services_.offline->online.reset();
        }
#endif
    }
    return settling_ ? 0 : buildScene();
}

bool Host::settle(int& status) {
    if (!settling_ || !services_.offline->online->settle()) return false;
    settling_ = false;
    status = buildScene();
    return true;
}

int Host::buildScene() {
    const Replay* replay = options_.replay ? &*options_.replay : nullptr;
    const bool recording = !replay && (!options_.recordPath.empty() || !keptPath_.empty());
    if (replay) services_.offline->leaderboards.restore(replay->leaderboards);
    if (!options_.headless && !replay) scene_->services().replays = &best_;
    if (options_.scene == "lab")
        buildLabScene(*scene_);
    else
        buildMainScene(*scene_);
    scene_->wakeAll();
    // A replay's own events say which canvas it was played on.
    if (!replay) followWindowShape();

    player_ = ScriptPlayer(std::move(options_.script));
    if (options_.autoplay) autoplay_ = makeAutoplay(seed_);
    if (replay) replayer_ = std::make_unique<ReplayPlayer>(*replay);
    // A game that sends its scores online records itself: each score travels with its replay, whose
    // settings say how the sign-in went, so the server's check signs in the same way.
    const bool online = !replay && services_.offline->online;
    if (online) {
        nlohmann::json merged = nlohmann::json::parse(options_.settingsText.empty() ? "{}" : options_.settingsText);
        merged.merge_patch(nlohmann::json::parse(services_.offline->online->settled));
        options_.settingsText = merged.dump();
    }
    if (recording || online) {
        Replay start;
        start.build = buildName();
        start.seed = seed_;
        start.scene = options_.scene;
        start.windowServices = !options_.headless;
        start.settings = options_.settingsText;
        start.startStore = startStore_;
        start.leaderboards = services_.offline->leaderboards.allScores();
        // Past the file's limit the oldest scores go: the latest hold the player's best.
        if (start.leaderboards.size() > ReplayLimits::kScores)
            start.leaderboards.erase(start.leaderboards.begin(),
                                     start.leaderboards.end() - static_cast<long>(ReplayLimits::kScores));
        recorder_ = std::make_unique<ReplayRecorder>(std::move(start));
    }
    if (online) {
        OnlineLeaderboards& boards = *services_.offline->online->leaderboards;
        boards.setReplaySource([this](std::int64_t score) { return replayReaching(score); });
        if (!storePath_.empty()) {
            keptRuns_ = std::make_unique<KeptRuns>(storePath_);
            const std::string board = scene_->settings().getString("leaderboard.game");
            boards.setKeptRuns(
                [this, board]() -> std::optional<OnlineLeaderboards::KeptRun> {
                    auto run = keptRuns_->oldest();
                    if (!run || board.empty()) return std::nullopt;
                    return OnlineLeaderboards::KeptRun{run->path, board, std::move(run->bytes), run->level};
                },
                [this](const std::string& path) { keptRuns_->drop(path); });
        }
    }
    return 0;
}

void Host::run() {
    if (options_.headless)
        runHeadless();
    else
        runWindow();
}

bool Host::beginFrame(long frame) {
    if (options_.frames && frame >= *options_.frames) return false;
    if (options_.crashAtFrame && *options_.crashAtFrame == frame) {
        // As if killed: no commit, no dump, no destructors. Log lines already reached the file.
        _exit(kCrashExitStatus);
    }
    if (gStopRequested) {
        scene_->log().general("stopped by a signal at frame " + std::to_string(frame));
        return false;
    }
    scene_->log().setFrame(frame);
    bootLog_.setFrame(frame);
    scene_->requests().setFrame(frame);
    if (player_.quitsAt(frame)) return false;
    player_.apply(*scene_, frame);
    if (autoplay_) autoplay_(*scene_);
    if (replayer_)
        replayer_->beforeStep(*scene_, frame);
    else
        scene_->setAsideOverlayInput();  // what the host shows over the game takes no part in it
    if (recorder_) recorder_->beforeStep(*scene_, frame);
    return true;
}

void Host::afterFrame(long frame) {
    framesRun_ = frame + 1;
    if (replayer_) replayer_->afterStep(*scene_, frame);
    if (recorder_) {
        recorder_->afterStep(*scene_, frame);
        keepReplays(false);
    }
    pumpBootLog();
    if (!options_.screenshotPath.empty() && options_.screenshotFrame && *options_.screenshotFrame == frame) {
        draw();  // a window draws after its steps: this step's state is drawn now
        if (!takeScreenshot()) status_ = 1;
    }
    profile_.add(scene_->lastPhases());
    scene_->recordPhase(Phase::Draw, 0);  // the next frame may draw nothing
}

void Host::runHeadless() {
    for (long frame = 0; beginFrame(frame); ++frame) {
        if (services_.offline) services_.offline->update(options_.dt);
        scene_->frame(options_.dt);
        scene_->takeSounds();  // headless hosts play nothing
        afterFrame(frame);
    }
}

void Host::runWindow() {
    if (replayer_) return runReplayWindow();
    if (closedWhileSettling_) return;
    for (;;) {
        const double start = nowSeconds();
        if (!windowFrame()) break;
        pace(start);
    }
}

bool Host::windowFrame() {
    // The game runs in steps of 1/60 s of game time whatever the display does, so a game is the
    // same at any frame rate and its replay plays it again exactly.
    followWindowShape();
    const SdlEvents::Result events = sdlEvents_->poll(*scene_, *video_);
    if (events.paused || events.resumed) scene_->store().commit();
    if (events.quit) return false;

    const double start = nowSeconds();
    if (lastFrameStart_ < 0) lastFrameStart_ = start;
    const int due = windowSteps_.advance(start - lastFrameStart_);
    lastFrameStart_ = start;
    // The best game is shown between two steps, when one asked for it.
    for (int i = 0; i < due && !best_.requested; ++i) {
        const long frame = framesRun_;
        if (!beginFrame(frame)) return false;
        if (services_.offline) services_.offline->update(kReplayStep);
        scene_->frame(kReplayStep);
        afterFrame(frame);
    }
    if (std::exchange(best_.requested, false)) {
        if (!watchBestGame()) return false;
        lastFrameStart_ = nowSeconds();  // the game waited: the time spent watching is not its
        return true;
    }
    audio_->play(scene_->takeSounds());
    draw();
    video_->present();
    return true;
}

void Host::followWindowShape() {
    const auto [w, h] = video_ ? video_->windowSize() : std::pair{options_.windowWidth, options_.windowHeight};
    const CanvasShape wanted = scene_->canvasFor(canvasForWindow(w, h));
    if (wanted == scene_->nextCanvas()) return;
    scene_->queueInput({InputEvent::Kind::Canvas, {wanted.width, wanted.height}, {}});
}

void Host::runReplayWindow() {
    scene_->log().general("replay: Space pauses, Right steps while paused, Up and Down change the speed");
    // The viewer's speed or PAUSED in the lower right corner, outside the game as the best game's strip is.
    Object& state = scene_->createOutsideGame("ReplayState");
    state.setOnCanvas(true);
    state.addRect({{160, 40}});
    state.addText({"1x", 22, ui::kInk, TextLabel::Align::Right, true});
    auto corner = [&] {
        const CanvasShape canvas = scene_->canvas();
        state.setLocalPosition({canvas.width / 2 - 90, 30 - canvas.height / 2, 0});
    };
    corner();
    long frame = 0;
    runViewer(
        *scene_,
        [&] {
            if (!beginFrame(frame)) return false;
            if (services_.offline) services_.offline->update(kReplayStep);
            scene_->frame(kReplayStep);
            corner();
            afterFrame(frame++);
            return true;
        },
        nullptr, state.ref());
}

namespace {

// The strip along the bottom of the viewer of the best game: what plays, the keys, and CLOSE.
// Outside the game, so the replay's digests are the recording's, and no control of the scene's
// (the host finds clicks on CLOSE itself), so the replay's own presses reach what lies below it.
// Returns the strip.
ObjectRef addViewerStrip(Scene& scene, int level) {
    Object& strip = scene.createOutsideGame("BestGameViewer");
    strip.setOnCanvas(true);
    strip.addRect({{kCanvasWidth, 52}});
    strip.addPanel({{8, 10, 22, 235}, false, 0});
    ui::label(scene, "BestGameTitle", strip.ref(), {}, "BEST GAME  -  LEVEL " + std::to_string(level), 24, ui::kGold,
              true);
    ui::label(scene, "BestGameKeys", strip.ref(), {}, "Space pause   Right step   Up/Down speed   Esc close", 18,
              ui::kMuted);
    // The viewer's speed, or PAUSED: kept up by the viewer's loop.
    ui::label(scene, "BestGameState", strip.ref(), {}, "1x", 22, ui::kInk, true);
    Object& close = ui::panel(scene, "BestGameClose", strip.ref(), {}, {120, 42}, ui::kSlate, false, 12);
    ui::label(scene, "BestGameCloseCaption", close.ref(), {0, 0}, "CLOSE", 20, ui::kInk, true);
    return strip.ref();
}

/// Lays the strip out along the bottom of the canvas the watched game is on: one line, or held
/// upright three, with text a phone can read and a CLOSE a finger's size (88 units each way).
void fitViewerStrip(Scene& scene, const ObjectRef& strip) {
    Object* s = strip.get();
    if (!s) return;
    const CanvasShape canvas = scene.canvas();
    const bool tall = canvas.portrait();
    const float height = tall ? 160 : 52;
    s->setLocalPosition({0, (height - canvas.height) / 2, 0});
    s->rect()->size = {canvas.width, height};
    // Upright it lies over the lower boosters: opaque, so they do not show through the text.
    s->panel()->color.a = tall ? 255 : 235;
    auto place = [&](const char* name, Vec2 at) {
        if (Object* o = s->findChild(name).get()) o->setLocalPosition({at.x, at.y, 0});
    };
    place("BestGameTitle", tall ? Vec2{-110, 48} : Vec2{-470, 0});
    place("BestGameKeys", tall ? Vec2{-90, -24} : Vec2{90, 0});
    place("BestGameClose", tall ? Vec2{265, -10} : Vec2{570, 0});
    place("BestGameState", tall ? Vec2{130, 48} : Vec2{-250, 0});
    // Upright the keys wrap to two lines beside CLOSE.
    if (Object* keys = s->findChild("BestGameKeys").get()) {
        keys->text()->size = tall ? 24 : 18;
        keys->rect()->size = tall ? Vec2{500, 64} : Vec2{680, 26};
    }
    if (Object* close = s->findChild("BestGameClose").get())
        close->rect()->size = tall ? Vec2{150, 100} : Vec2{120, 42};
    if (Object* caption = s->findChild("BestGameCloseCaption").get()) caption->text()->size = tall ? 26 : 20;
    if (Object* state = s->findChild("BestGameState").get()) state->text()->size = tall ? 24 : 22;
}

bool over(Scene& scene, ObjectRef area, Vec2 canvas) {
    const Object* o = area.get();
    if (!o || !o->rect()) return false;
    const Vec2 c = scene.canvasPosition(*o);
    return std::abs(canvas.x - c.x) <= o->rect()->size.x / 2 && std::abs(canvas.y - c.y) <= o->rect()->size.y / 2;
}

}  // namespace

bool Host::watchBestGame() {
    Log& log = scene_->log();
    std::string error;
    std::optional<Replay> replay = loadReplay(bestPath_, error);
    if (replay && replay->build != buildName())
        error = "it was recorded by build " + replay->build + ", this is build " + buildName();
    std::unique_ptr<ReplayScene> viewer;
    if (error.empty()) viewer = buildReplayScene(*replay, error);
    if (!viewer) {
        log.general("replay: cannot show the best game: " + error);
        best_.available = false;
        return true;
    }
    Scene& scene = *viewer->scene;
    scene.log().setEcho(false);  // the watched game's lines are not this game's
    const ObjectRef strip = addViewerStrip(scene, replay->finalLevel);
    fitViewerStrip(scene, strip);
    log.general("replay: watching the best game (level " + std::to_string(replay->finalLevel) +
                "); the game waits, its store untouched");
    ReplayPlayer player(*replay);
    long step = 0;
    auto advance = [&] {
        if (gStopRequested || player.done(step)) return false;
        player.beforeStep(scene, step);
        viewer->services.offline->update(kReplayStep);
        scene.frame(kReplayStep);
        fitViewerStrip(scene, strip);  // the watched game may change its canvas
        player.afterStep(scene, step++);
        return true;
    };
    // The title the player waited on before the first move is run unseen, and unheard.
    const long from = firstMoveStep(*replay);
    while (step < from && advance()) {}
    scene.takeSounds();
    if (from > 0) log.general("replay: the best game shown from step " + std::to_string(step));
    const bool closed = runViewer(scene, advance, strip->findChild("BestGameClose"), strip->findChild("BestGameState"));
    if (const auto at = player.firstDivergentStep())
        log.general("replay: the best game went another way after step " + std::to_string(*at));
    log.general("replay: back to the game after " + std::to_string(step) + " of " + std::to_string(replay->steps) +
                " steps of the best game");
    return !closed && !gStopRequested;
}

bool Host::runViewer(Scene& scene, const std::function<bool()>& step, ObjectRef closeButton, ObjectRef state) {
    // Only the viewer's keys count: Space pauses, Right steps once while paused, Up and Down
    // change the speed. Nothing reaches the game but the replay's own input.
    constexpr int kFastest = 16;
    FixedSteps steps(kReplayStep, 6 * kFastest);
    int speed = 1;
    bool paused = false;
    double last = nowSeconds();
    for (;;) {
        const SdlEvents::Result events = sdlEvents_->poll(scene, *video_);
        if (events.quit) return true;
        int single = 0;
        const int speedBefore = speed;
        bool close = false;
        for (const InputEvent& e : scene.pendingInput()) {
            if (e.kind == InputEvent::Kind::PointerUp && over(scene, closeButton, e.canvas)) close = true;
            if (e.kind != InputEvent::Kind::KeyDown) continue;
            if (e.key == "Space") {
                paused = !paused;
                scene_->log().general(paused ? "replay: paused" : "replay: playing again");
            } else if (e.key == "Right" && paused)
                ++single;
            else if (e.key == "Up")
                speed = std::min(speed * 2, kFastest);
            else if (e.key == "Down")
                speed = std::max(speed / 2, 1);
            else if (closeButton && e.key == "Escape")
                close = true;
        }
        scene.pendingInput().clear();
        if (close) return false;
        if (speed != speedBefore) scene_->log().general("replay: " + std::to_string(speed) + " times real speed");
        if (Object* label = state.get(); label && label->text())
            label->text()->text = paused ? "PAUSED" : std::to_string(speed) + "x";

        const double start = nowSeconds();
        const int advanced = steps.advance(std::min(start - last, 0.1) * speed);
        const int due = paused ? single : advanced;
        last = start;
        bool running = true;
        for (int i = 0; i < due && running; ++i) running = step();
        if (!running) return false;
        audio_->play(scene.takeSounds());
        if (&scene == scene_.get())
            draw();
        else
            video_->draw(scene);
        video_->present();
        pace(start);
    }
}

void Host::pace(double frameStart) {
    // With vsync, present() has already waited about a frame and this sleeps little or not at all.
    const int rate = options_.displayRate > 0 ? options_.displayRate : scene_->time().targetFrameRate;
    if (rate > 0) {
        const double left = 1.0 / rate - (nowSeconds() - frameStart);
        if (left > 0.001) std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(left * 1000)));
    }
}

void Host::prepareKeptReplays() {
    // The replays kept beside the store: a window game's, whenever it plays on a store file.
    if (!options_.headless && !options_.replay && !storePath_.empty()) {
        keptPath_ = storePath_ + ".game.replay";
        bestPath_ = storePath_ + ".best.replay";
        std::error_code ec;
        // The last run's game stays one run longer; no more are kept.
        // Only a file of its own moves: a link or a folder planted there is left where it is.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(keptPath_, ec)))
            std::filesystem::rename(keptPath_, storePath_ + ".previous.replay", ec);
        std::string error;
        if (auto best = loadReplay(bestPath_, error)) {
            bestLevel_ = best->finalLevel;
            best_.available = best->build == buildName();
        }
    }
}

std::string Host::replayReaching(std::int64_t score) {
    if (recorder_ && currentLevel(*scene_) >= score) return encodeReplay(recorder_->finish(*scene_));
    std::string error;
    if (!bestPath_.empty())
        if (auto best = loadReplay(bestPath_, error); best && best->finalLevel >= score) return encodeReplay(*best);
    return {};
}

void Host::keepReplays(bool force) {
    if (keptPath_.empty() && !keptRuns_) return;
    // Written when the store changed (so the replay reaches the saved board) and, beside a window
    // game, once a second.
    const long commits = scene_->store().commitCount();
    if (!force && commits == lastCommits_ && (keptPath_.empty() || framesRun_ % kCheckpointInterval != 0)) return;
    lastCommits_ = commits;
    const std::string bytes = encodeReplay(recorder_->finish(*scene_));
    if (keptRuns_ && !keptRuns_->keep(bytes) && !runFault_) {
        runFault_ = true;
        scene_->log().general("online: cannot keep this run beside the store in " + keptRuns_->path() +
                              "; a later run of this game may not rank");
    }
    if (keptPath_.empty()) return;
    const int level = currentLevel(*scene_);
    if (level > bestLevel_) {
        bestLevel_ = level;
        holdsBest_ = true;
    } else if (level < bestLevel_) {
        holdsBest_ = false;  // a new game began; the best one is kept as it ended
    }
    std::string error;
    bool ok = writeOwnFile(keptPath_, bytes, error);
    if (holdsBest_) {
        std::string why;
        const bool kept = writeOwnFile(bestPath_, bytes, why);
        best_.available = best_.available || kept;  // a failed write leaves the last best game whole
        if (!kept && ok) error = why;
        ok = kept && ok;
    }
    if (!ok && !replayFault_)
        scene_->log().general("replay: cannot keep the replays beside the store (" + error + "); the game plays on");
    replayFault_ = !ok;
}

void Host::draw() {
    const auto start = std::chrono::steady_clock::now();
    video_->draw(*scene_);
    scene_->recordPhase(Phase::Draw,
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    profile_.noteDrawn();
}

bool Host::takeScreenshot() {
    std::string error;
    screenshotTaken_ = true;
    if (!video_->saveScreenshot(options_.screenshotPath, error)) {
        std::fprintf(stderr, "salvo: %s\n", error.c_str());  // it says "screenshot: " and what failed
        return false;
    }
    return true;
}

void Host::pumpBootLog() {
    // The store's file logs into bootLog_ (it exists before the scene does); its lines join the
    // scene's log in the order they came.
    const auto& lines = bootLog_.entries();
    for (; pumped_ < lines.size(); ++pumped_) scene_->log().write(lines[pumped_].channel, lines[pumped_].text);
}

int Host::shutdown() {
    if (!scene_) return status_;
    // A headless run ends at once; the answers to what it sent (a kept run the server now has) are
    // waited for, each bounded by the client's timeout, so a short run does not send them in vain.
    if (options_.headless && services_.offline && services_.offline->online) {
        ScoreClient& client = services_.offline->online->client;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (client.outstanding() > 0 && std::chrono::steady_clock::now() < end) {
            client.collect();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The last frame's state is what a screenshot without --screenshot-frame shows.
    if (!options_.screenshotPath.empty() && !screenshotTaken_) {
        draw();  // a window's last frame is already presented: draw it again
        if (!takeScreenshot()) status_ = 1;
    }
    if (!scene_->store().commit()) {
        std::fprintf(stderr, "salvo: the store could not be saved at the end of the run\n");
        status_ = 1;
    }
    if (recorder_) {
        keepReplays(true);
        std::string error;
        if (!options_.recordPath.empty() &&
            !writeOutputFile(options_.recordPath, encodeReplay(recorder_->finish(*scene_)), error)) {
            std::fprintf(stderr, "salvo: replay: %s\n", error.c_str());
            status_ = 1;
        }
    }
    if (replayer_) {
        const Replay& r = *options_.replay;
        const int level = currentLevel(*scene_);
        if (framesRun_ < r.steps) {
            std::printf("replay: stopped at step %ld of %ld, level %d\n", framesRun_, r.steps, level);
        } else if (const auto at = replayer_->firstDivergentStep()) {
            std::printf("replay: level %d; diverged: the first digest that differs is after step %ld\n", level, *at);
            if (status_ == 0) status_ = 1;
        } else if (level != r.finalLevel) {
            std::printf("replay: level %d; diverged: the replay ends on level %d\n", level, r.finalLevel);
            if (status_ == 0) status_ = 1;
        } else {
            std::printf("replay: level %d; reproduced: all %d digests matched\n", level, replayer_->digestsCompared());
        }
        std::fflush(stdout);
    }
    pumpBootLog();

    if (!options_.dumpPath.empty()) {
        std::string error;
        if (!writeDump(*scene_, framesRun_, options_.dumpPath, error, &profile_)) {
            std::fprintf(stderr, "salvo: %s\n", error.c_str());
            status_ = 1;
        }
    }
    if (fallback_ && status_ == 0) {
        std::printf("salvo: the demo played %ld frames and reached level %d", framesRun_, currentLevel(*scene_));
        if (screenshotTaken_) {
            std::error_code ec;
            const auto where = std::filesystem::absolute(options_.screenshotPath, ec);
            std::printf("; screenshot of frame %ld written to %s", framesRun_ > 0 ? framesRun_ - 1 : 0,
                        (ec ? options_.screenshotPath : where.string()).c_str());
        }
        std::printf("\n");
    }
    return status_;
}

}  // namespace salvo
