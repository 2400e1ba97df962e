#pragma once
// The hosts: a window driven by real time, or headless frames of a fixed time driven by a script
// or the autoplay bot. Both run the same scene.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/fixed_steps.h"
#include "app/host_services.h"
#include "app/options.h"
#include "app/replay.h"
#include "app/script.h"
#include "platform/log.h"
#include "platform/profile.h"
#include "platform/sdl/events.h"

namespace salvo {

class Audio;
class KeptRuns;
class Scene;
class Video;

/// Exit status of a run ended by --crash-at-frame (distinct from 0, 1 and 2).
constexpr int kCrashExitStatus = 3;

/// A window game's viewer of the best game kept beside its store, as the game sees it: the host
/// shows it between two steps, and the game resumes where it was.
class KeptBestGame final : public ReplayViewer {
public:
    bool bestGameAvailable() override { return available; }
    void watchBestGame() override { requested = true; }

    bool available = false;  ///< the kept best game is of this build
    bool requested = false;
};

class Host {
public:
    explicit Host(Options options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    /// Opens the log file, the window (or finds there is no display), the store and the scene.
    /// Returns 0, or the exit status after printing why the run cannot start. In the browser a
    /// run with a score server returns while its session settles (settling()): the page then calls
    /// settle() between its frames.
    int build();
    /// The scene waits for the score server's session to settle.
    bool settling() const { return settling_; }
    /// Takes the answers that have arrived; once the session is settled, builds the scene and
    /// returns true with `status` as build() would give it.
    bool settle(int& status);
    /// Runs frames until --frames, a scripted quit, the window closing or SIGINT/SIGTERM.
    void run();
    /// One frame of the window: events, the scene's frame, drawing. False when the run ends
    /// instead. run() calls it in a loop; a browser calls it once for each frame it shows.
    bool windowFrame();
    /// Commits the store like a quit and writes the dump and screenshot. Returns the exit status.
    int shutdown();

    Scene& scene() { return *scene_; }
    long framesRun() const { return framesRun_; }
    const FrameProfile& profile() const { return profile_; }

private:
    /// The window cannot open (`why`): a replay plays headless, the demo shows the bot headless on
    /// a memory store and offline, and a recording is refused (false, after saying why).
    bool playWithoutDisplay(const std::string& why);
    void runHeadless();
    void runWindow();
    /// Everything the host does at the start of frame `frame`, before the scene's own frame.
    /// False when the run ends here instead (a scripted quit, a signal, --frames reached).
    bool beginFrame(long frame);
    void afterFrame(long frame);
    bool takeScreenshot();
    /// Draws the scene and times it as the frame's drawing phase.
    void draw();
    /// Queues a canvas change when the window's shape (or, headless, --window's) asks for another.
    void followWindowShape();
    void pumpBootLog();
    /// Writes the replay kept beside the store (and the best game's, while this run holds it).
    void keepReplays(bool force);
    /// The replay of a game that reached `score`: this run's, or the best game's kept beside the
    /// store; empty when neither reaches it.
    std::string replayReaching(std::int64_t score);
    void runReplayWindow();
    /// Plays a replay in the window under the viewer's keys: `step` runs one step, false once it
    /// is over. With `closeButton`, Escape and that button end it too. True when the window closed.
    bool runViewer(Scene& scene, const std::function<bool()>& step, ObjectRef closeButton, ObjectRef state = nullptr);
    /// Shows the kept best game over the player's, which waits untouched. False when the window
    /// closed (or a stop signal came) while it played.
    bool watchBestGame();
    void pace(double frameStart);
    void prepareKeptReplays();  // the replays kept beside a window game's store
    /// What build() does once the session is settled: the scene, the script, the recorder.
    int buildScene();

    Options options_;
    bool fallback_ = false;  // a window was asked for, but there is no display
    bool settling_ = false;
    bool closedWhileSettling_ = false;  // the window was closed while the desktop waited for the session
    std::uint32_t seed_ = 0;
    std::vector<StoreEntry> startStore_;  // the store as the run began, for its replay
    std::FILE* logFile_ = nullptr;
    // The store's file needs a log before the scene (and its log) exists: it writes here, and
    // these lines are copied into the scene's log as they come.
    Log bootLog_;
    std::size_t pumped_ = 0;
    std::unique_ptr<Video> video_;          // the window, or an offscreen surface for headless screenshots
    std::unique_ptr<SdlEvents> sdlEvents_;  // window only
    std::unique_ptr<Audio> audio_;          // window only
    std::unique_ptr<Scene> scene_;
    HostServices services_;
    ScriptPlayer player_;
    std::function<void(Scene&)> autoplay_;
    long framesRun_ = 0;
    double lastFrameStart_ = -1;  // of the window's previous frame, in seconds
    FixedSteps windowSteps_{kReplayStep};
    FrameProfile profile_;
    bool screenshotTaken_ = false;
    int status_ = 0;
    std::unique_ptr<ReplayRecorder> recorder_;
    std::unique_ptr<ReplayPlayer> replayer_;
    std::string storePath_;            // of the file in use; empty for a memory store
    std::string keptPath_, bestPath_;  // the replays kept beside the store
    int bestLevel_ = 0;                // the kept best game's level
    bool holdsBest_ = false;           // this run's game is the best one, and still going
    KeptBestGame best_;
    long lastCommits_ = 0;
    bool replayFault_ = false;
    std::unique_ptr<KeptRuns> keptRuns_;  // an online game's runs, until the server has them
    bool runFault_ = false;
};

}  // namespace salvo
