#pragma once
// The host's command line.
#include <cstdint>
#include <optional>
#include <string>

#include "app/replay_file.h"
#include "app/script.h"

namespace salvo {

struct Options {
    bool headless = false;
    std::optional<long> frames;         ///< none: until the script quits or the app is closed
    float dt = 1.0f / 60.0f;            ///< headless frame time
    std::optional<std::uint32_t> seed;  ///< none: 1 headless, a random one in a window
    std::string storePath;              ///< empty: store.sqlite in SDL's preference folder
    std::string settingsPath;
    std::string settingsText;  ///< the settings file, already checked to be a JSON object
    std::string scriptPath;
    Script script;
    bool autoplay = false;
    std::string dumpPath;
    std::string screenshotPath;
    std::optional<long> screenshotFrame;  ///< none: the last frame
    int windowWidth = 1280, windowHeight = 720;
    std::string scene = "main";  ///< "main" or "lab"
    std::string logPath;
    std::optional<long> crashAtFrame;
    std::string recordPath;  ///< write the replay of this run here
    std::string replayPath;
    std::optional<Replay> replay;  ///< --replay: read and checked to come from this build
    int displayRate = 0;           ///< window: draw at most this many frames a second (0: as the game asks)
};

/// What the command line asks for: a run, or an exit with a message (help or an error).
struct CommandLine {
    bool run = false;
    int status = 0;       ///< exit status when not running: 0 help, 2 bad arguments or input file
    std::string message;  ///< help text (stdout) or one error line (stderr)
    Options options;
};

/// Parses and checks the arguments and the input files they name. Writes nothing.
CommandLine parseCommandLine(int argc, const char* const* argv);

}  // namespace salvo
