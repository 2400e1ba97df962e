#include "app/host.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "app/autoplay.h"
#include "app/dump.h"
#include "platform/scene.h"
#include "platform/sdl/video.h"
#include "scene/scenes.h"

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

// store.sqlite in SDL's per-user preference folder for Salvo; empty when there is none.
std::string defaultStorePath() {
    char* folder = SDL_GetPrefPath("salvo", "salvo");
    if (!folder) return {};
    std::string path = std::string(folder) + "store.sqlite";
    SDL_free(folder);
    return path;
}

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Without a display the window host shows what the game does: this many frames of the bot.
constexpr long kFallbackFrames = 300;
constexpr const char* kFallbackScreenshot = "salvo-screenshot.png";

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

int Host::build() {
    // From here on a stop signal ends the run cleanly, even one that comes while it starts.
    installStopSignals();
    if (!options_.logPath.empty()) {
        logFile_ = std::fopen(options_.logPath.c_str(), "w");
        if (!logFile_) {
            std::fprintf(stderr, "salvo: cannot write the log %s: %s\n", options_.logPath.c_str(), std::strerror(errno));
            return 1;
        }
    }

    std::string error;
    if (!options_.headless) {
        if (displayAvailable())
            video_ = Video::openWindow(options_.windowWidth, options_.windowHeight, error);
        else
            error = "DISPLAY and WAYLAND_DISPLAY are unset";
        if (!video_) {
            fallback_ = true;
            options_.headless = true;
            options_.autoplay = true;
            if (!options_.frames) options_.frames = kFallbackFrames;
            if (options_.screenshotPath.empty()) options_.screenshotPath = kFallbackScreenshot;
            std::printf("salvo: no display (%s); playing %ld frames headless with the autoplay bot instead\n",
                        error.c_str(), *options_.frames);
            std::fflush(stdout);
        }
    }
    if (options_.headless && !options_.screenshotPath.empty()) {
        video_ = Video::openHeadless(options_.windowWidth, options_.windowHeight, error);
        if (!video_) {
            std::fprintf(stderr, "salvo: cannot draw headless screenshots: %s\n", error.c_str());
            return 1;
        }
    }

    // The store. A demo without a display never touches the player's saved game.
    std::unique_ptr<StoreFile> file;
    std::string storePath;  // of the file in use; empty for a memory store
    if (fallback_ && options_.storePath.empty()) {
        bootLog_.general("store: the demo plays on a memory store; the saved game is left as it is");
    } else {
        const std::string path = options_.storePath.empty() ? defaultStorePath() : options_.storePath;
        if (path.empty())
            bootLog_.general("store: there is no preference folder for Salvo; playing on a memory store, nothing will be saved");
        else if (!(file = openSqliteStore(path, bootLog_)))
            bootLog_.general("store: cannot open " + path + "; playing on a memory store, nothing will be saved");
        else
            storePath = path;
    }
    auto store = file ? std::make_unique<Store>(std::move(file), &bootLog_) : std::make_unique<Store>();
    scene_ = std::make_unique<Scene>(std::move(store), makeBox2dWorld());

    Log& log = scene_->log();
    log.setSink(logFile_);
    log.setEcho(!options_.headless);
    pumpBootLog();

    const std::uint32_t seed = options_.seed ? *options_.seed : options_.headless ? 1u : std::random_device{}();
    scene_->random().seed(seed);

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

    if (!options_.headless) audio_ = std::make_unique<Audio>(log);
    installServices(*scene_, services_, options_.headless ? HostKind::Headless : HostKind::Window, storePath);
    if (options_.scene == "lab")
        buildLabScene(*scene_);
    else
        buildMainScene(*scene_);
    scene_->wakeAll();

    player_ = ScriptPlayer(std::move(options_.script));
    if (options_.autoplay) autoplay_ = makeAutoplay(seed);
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
    return true;
}

void Host::afterFrame(long frame) {
    framesRun_ = frame + 1;
    pumpBootLog();
    if (!options_.screenshotPath.empty() && options_.screenshotFrame && *options_.screenshotFrame == frame) {
        if (options_.headless) draw();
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
    for (;;) {
        const double start = nowSeconds();
        if (!windowFrame()) break;
        // With vsync, present() has already waited about a frame and this sleeps little or not at all.
        const int rate = scene_->time().targetFrameRate;
        if (rate > 0) {
            const double left = 1.0 / rate - (nowSeconds() - start);
            if (left > 0.001) SDL_Delay(static_cast<Uint32>(left * 1000));
        }
    }
}

bool Host::windowFrame() {
    constexpr double kMaxFrameTime = 0.1;  // a stall (a dragged window, a debugger) is not a leap in game time
    const long frame = framesRun_;
    const Video::Events events = video_->pollEvents(*scene_);
    if (events.paused || events.resumed) scene_->store().commit();
    if (events.quit || !beginFrame(frame)) return false;

    const double start = nowSeconds();
    if (lastFrameStart_ < 0) lastFrameStart_ = start;
    const float dt = static_cast<float>(std::min(start - lastFrameStart_, kMaxFrameTime));
    lastFrameStart_ = start;
    if (services_.offline) services_.offline->update(dt);
    scene_->frame(dt);
    audio_->play(scene_->takeSounds());
    draw();
    afterFrame(frame);  // a screenshot is taken between draw and present
    video_->present();
    return true;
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
        std::fprintf(stderr, "salvo: cannot write the screenshot %s: %s\n", options_.screenshotPath.c_str(),
                     error.c_str());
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
    // The last frame's state is what a screenshot without --screenshot-frame shows.
    if (!options_.screenshotPath.empty() && !screenshotTaken_) {
        draw();  // a window's last frame is already presented: draw it again
        if (!takeScreenshot()) status_ = 1;
    }
    if (!scene_->store().commit()) {
        std::fprintf(stderr, "salvo: the store could not be saved at the end of the run\n");
        status_ = 1;
    }
    pumpBootLog();

    if (!options_.dumpPath.empty()) {
        std::string error;
        if (!writeDump(*scene_, framesRun_, options_.dumpPath, error, &profile_)) {
            std::fprintf(stderr, "salvo: %s\n", error.c_str());
            status_ = 1;
        }
    }
    if (fallback_ && screenshotTaken_ && status_ == 0) {
        std::error_code ec;
        const auto where = std::filesystem::absolute(options_.screenshotPath, ec);
        std::printf("salvo: screenshot of frame %ld written to %s\n", framesRun_ > 0 ? framesRun_ - 1 : 0,
                    (ec ? options_.screenshotPath : where.string()).c_str());
    }
    return status_;
}

}  // namespace salvo
