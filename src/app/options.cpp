/*
 * Turns the command line into checked options, or into one message and an exit status. CLI11 first
 * sorts out which options are present and which combinations are allowed, leaving the numbers as
 * text. A second pass converts that text, checks the output paths and loads the replay, settings
 * and script files. The checks in that pass throw BadArgument, which one handler turns into status
 * 2. The run flag is set only after both passes succeed, so each earlier return means the program
 * should exit.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "app/build_id.h"
#include "platform/input_file.h"
#include "platform/settings.h"

namespace salvo {

namespace {

// Thrown by the checks below; becomes the one error line of the run.
struct BadArgument {
    std::string message;
};

// 64 bits wherever long has 32 (WebAssembly): a seed reaches 4294967295.
long long wholeNumber(const std::string& option, const std::string& text, long min) {
    long long v = 0;
    // from_chars skips no spaces and takes no plus sign, and it reports overflow through ec.
    // Comparing end with the end of the text refuses trailing characters, so "12x" fails although
    // 12 was read.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min)
        throw BadArgument{option + ": expected a whole number from " + std::to_string(min) + ", got '" + text + "'"};
    return v;
}

float frameTime(const std::string& text) {
    // strtod accepts what people type ("0.016", "1e-2", ".5"); the whole text must be the number.
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a leftover ERANGE
    // would refuse a good number.
    errno = 0;
    const double v = std::strtod(begin, &end);
    // Empty text needs its own test: strtod then leaves end at begin, which is also the end of the
    // text. The isfinite test refuses "inf" and "nan", which strtod accepts.
    if (text.empty() || end != begin + text.size() || errno == ERANGE || !std::isfinite(v))
        throw BadArgument{"--dt: expected a number of seconds, got '" + text + "'"};
    // Checked as the float the game steps with: 1e-300 is above 0 only as a double.
    const auto dt = static_cast<float>(v);
    // The upper bound is applied after rounding too: 1.00000001 becomes exactly 1 as a float and
    // passes, while 1.001 is refused.
    if (!(dt > 0 && dt <= 1))
        throw BadArgument{"--dt: the frame time must be above 0 and at most 1 second, got " + text};
    return dt;
}

// Splits at the first x: "1280x720" gives "1280" and "720". In "1280x720x2" the second part is
// "720x2", which fails because from_chars stops before its end. The sizes are written as they are
// parsed, so after a throw they may hold partial results.
void windowSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    auto part = [&](std::string_view s, int& out) {
        // from_chars would read a minus sign into an int, so signs are refused separately.
        // "-5x720" therefore gets the message about the format, not the one about the range.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return !s.empty() && s[0] != '-' && s[0] != '+' && ec == std::errc() && end == s.data() + s.size();
    };
    if (x == std::string::npos || !part(std::string_view(text).substr(0, x), width) ||
        !part(std::string_view(text).substr(x + 1), height))
        throw BadArgument{"--window: expected WIDTHxHEIGHT such as 1280x720, got '" + text + "'"};
    constexpr int kMin = 160, kMax = 16384;
    // Both limits are allowed values: 160x160 passes and 159x720 does not.
    if (width < kMin || height < kMin || width > kMax || height > kMax)
        throw BadArgument{"--window: each side must be from " + std::to_string(kMin) + " to " + std::to_string(kMax) +
                          " pixels, got '" + text + "'"};
}

std::string readFile(const std::string& option, const std::string& path, std::size_t maxBytes) {
    std::error_code ec;
    // The error_code form does not throw. A path that does not exist simply counts as no folder
    // here and goes on to readInputFile, whose reason ends up in the message.
    if (std::filesystem::is_directory(path, ec)) throw BadArgument{option + ": " + path + " is a folder, not a file"};
    std::string why;
    std::optional<std::string> text = readInputFile(path, maxBytes, why);
    if (!text) throw BadArgument{option + ": cannot read " + path + ": " + why};
    // A file of exactly maxBytes is accepted. The message gives the limit in whole KiB, rounded
    // down.
    if (text->size() > maxBytes)
        throw BadArgument{option + ": " + path + " is larger than " + std::to_string(maxBytes / 1024) + " KiB"};
    return std::move(*text);
}

// A file the run will write: its folder must exist and the path must not be a folder.
void checkOutput(const std::string& option, const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) throw BadArgument{option + ": the file name is empty"};
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_directory(p, ec)) throw BadArgument{option + ": " + path + " is a folder, not a file"};
    const fs::path parent = p.parent_path();
    // A bare name such as "out.json" has an empty parent and means the working folder, so there is
    // nothing to look up. The file itself is neither opened nor created here.
    if (!parent.empty() && !fs::is_directory(parent, ec))
        throw BadArgument{option + ": the folder " + parent.string() + " does not exist"};
}

// CLI11's help adds "Needs:" and "Excludes:" tags to the options' headings; the descriptions say
// the same in words.
class PlainFormatter final : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* opt) const override {
        // Flags have type size 0 and show no value name, so --headless stands alone while --frames
        // is followed by N.
        return opt->get_type_size() != 0 ? " " + opt->get_type_name() : std::string();
    }
};

}  // namespace

// Fills result.options through the reference o as it goes, so a failed parse can leave some
// options already set. Callers have to look at run before using them. Help and version return with
// the initial status 0, errors with 2.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    Options& o = result.options;

    CLI::App app{"Salvo: a 2D ball-launcher game; break the numbered blocks before they reach the left edge.", "salvo"};
    app.formatter(std::make_shared<PlainFormatter>());
    app.set_version_flag("--version", std::string("salvo ") + buildVersion() + " (build " + buildName() + ")",
                         "Print the version and the build identity, then quit");
    // Taken as text so that the checks below decide what is valid and word the error. Text that
    // stays empty leaves the default in Options untouched.
    std::string frames, dt, seed, window, screenshotFrame, crashAtFrame;

    auto* headless = app.add_flag("--headless", o.headless, "No window and no audio; fixed frame time (--dt)");
    app.add_option("--frames", frames, "Run N frames, then quit cleanly")->type_name("N");
    app.add_option("--dt", dt, "Frame time of a headless run in seconds (default 1/60; with --headless only)")
        ->type_name("SECONDS")
        ->needs(headless);
    app.add_option("--seed", seed, "Seed of the random generator (default: 1 headless, a random one in a window)")
        ->type_name("N");
    app.add_option("--store", o.storePath,
                   "The store file (default: store.sqlite, for the lab lab.sqlite, in the user's Salvo folder)")
        ->type_name("FILE");
    app.add_option("--settings", o.settingsPath, "Deployment settings (JSON) merged over the defaults")
        ->type_name("FILE");
    app.add_option("--script", o.scriptPath, "Input events, one 'FRAME VERB ARGS' a line")->type_name("FILE");
    app.add_flag("--autoplay", o.autoplay, "A bot plays through the pointer, as a person would");
    app.add_option("--dump", o.dumpPath, "Write the final state as JSON")->type_name("FILE");
    auto* screenshot =
        app.add_option("--screenshot", o.screenshotPath, "Write a PNG of one frame (also headless)")->type_name("FILE");
    app.add_option("--screenshot-frame", screenshotFrame,
                   "The frame of --screenshot (default: the last one; with --screenshot only)")
        ->type_name("N")
        ->needs(screenshot);
    app.add_option("--window", window, "Window size in pixels (default 1280x720)")->type_name("WxH");
    app.add_option("--scene", o.scene, "The scene to run: main (default) or lab")->type_name("NAME");
    app.add_option("--log", o.logPath, "Also write the log to this file")->type_name("FILE");
    app.add_option("--crash-at-frame", crashAtFrame,
                   "Fault injection: end at once at the start of frame N, as if killed (exit status 3)")
        ->type_name("N");
    app.add_option("--record", o.recordPath, "Write the replay of this run")->type_name("FILE");
    auto* replay = app.add_option("--replay", o.replayPath,
                                  "Play a replay again: headless at full speed and check it, or watch it in a window; "
                                  "not with --script, --autoplay, --seed, --settings, --scene, --dt or --record")
                       ->type_name("FILE");
    // excludes looks an option up by its name, so these options must all be added before this loop
    // runs. A new option that would change what a replay plays belongs in this list and in the
    // help text above.
    for (const char* other : {"--script", "--autoplay", "--seed", "--settings", "--scene", "--dt", "--record"})
        replay->excludes(other);
    std::string displayRate;
    app.add_option("--display-rate", displayRate,
                   "Window: draw at most N frames a second (the game steps at 60; not with --headless)")
        ->type_name("N")
        ->excludes(headless);
    app.footer(
        "Exit status: 0 done, or a replay reproduced; 1 a replay that went another way, or any other failure; "
        "2 bad arguments, a bad input file or replay, or a store in use by another game; 3 --crash-at-frame.");

    try {
        // Help and version requests arrive as exceptions as well. Both types derive from
        // ParseError, so their handlers must stay ahead of the general one, or asking for help
        // would end with status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.message = app.help();
        return result;
    } catch (const CLI::CallForVersion& version) {
        result.message = version.what();
        return result;
    } catch (const CLI::ParseError& e) {
        result.status = 2;
        result.message = std::string("salvo: ") + e.what() + " (see salvo --help)";
        return result;
    }

    try {
        if (!frames.empty()) o.frames = wholeNumber("--frames", frames, 0);
        if (!dt.empty()) o.dt = frameTime(dt);
        if (!seed.empty()) {
            const long long s = wholeNumber("--seed", seed, 0);
            // Compared while still 64 bits wide, because the cast below would wrap: 4294967296
            // would silently become seed 0.
            if (s > static_cast<long long>(std::numeric_limits<std::uint32_t>::max()))
                throw BadArgument{"--seed: expected a whole number from 0 to 4294967295, got '" + seed + "'"};
            o.seed = static_cast<std::uint32_t>(s);
        }
        if (!window.empty()) windowSize(window, o.windowWidth, o.windowHeight);
        if (o.scene != "main" && o.scene != "lab")
            throw BadArgument{"--scene: expected main or lab, got '" + o.scene + "'"};
        if (!screenshotFrame.empty()) {
            o.screenshotFrame = wholeNumber("--screenshot-frame", screenshotFrame, 0);
            // Frames count from 0, so a run of 100 frames ends with frame 99 and a request for
            // frame 100 is refused. Without --frames there is no last frame to compare with.
            if (o.frames && *o.screenshotFrame >= *o.frames)
                throw BadArgument{"--screenshot-frame: frame " + screenshotFrame + " is past the last frame of " +
                                  std::to_string(*o.frames) + " frames"};
        }
        if (!crashAtFrame.empty()) {
            o.crashAtFrame = wholeNumber("--crash-at-frame", crashAtFrame, 0);
            if (o.frames && *o.crashAtFrame >= *o.frames)
                throw BadArgument{"--crash-at-frame: frame " + crashAtFrame + " is never reached in " +
                                  std::to_string(*o.frames) + " frames"};
        }

        // Asks whether the option was given, not whether its text is empty. An explicit empty name
        // therefore reaches checkOutput and is refused instead of passing for the default.
        if (app.count("--store")) checkOutput("--store", o.storePath);
        if (app.count("--dump")) checkOutput("--dump", o.dumpPath);
        if (app.count("--screenshot")) checkOutput("--screenshot", o.screenshotPath);
        if (app.count("--log")) checkOutput("--log", o.logPath);
        if (app.count("--record")) {
            checkOutput("--record", o.recordPath);
            // The default frame time passes, and so does a --dt that rounds to the same float. A
            // value such as 0.0167 is about 0.00003 s off and is refused.
            if (std::abs(o.dt - kReplayStep) > 1e-9f)
                throw BadArgument{"--record: a replay steps the game by 1/60 s; leave out --dt " + dt};
        }
        if (!displayRate.empty()) {
            const long rate = wholeNumber("--display-rate", displayRate, 1);
            if (rate > 1000) throw BadArgument{"--display-rate: at most 1000 frames a second, got " + displayRate};
            o.displayRate = static_cast<int>(rate);
        }
        if (app.count("--replay")) {
            std::string why;
            auto r = loadReplay(o.replayPath, why);
            if (!r) throw BadArgument{"--replay: " + why};
            // Refused before any playback: the recorded digests are compared exactly, so they only
            // mean something for the build that made them.
            if (r->build != buildName())
                throw BadArgument{"--replay: " + o.replayPath + " was recorded by build " + r->build +
                                  ", this is build " + buildName()};
            o.replay = std::move(*r);
            // The replay's start store is written into --store, which must not hold a game already.
            std::error_code ec;
            if (app.count("--store") && std::filesystem::exists(o.storePath, ec))
                throw BadArgument{"--store: " + o.storePath + " exists; a replay plays into a new store file only"};
        }

        if (app.count("--settings")) {
            o.settingsText = readFile("--settings", o.settingsPath, Settings::kMaxBytes);
            // A throwaway object that only proves the text merges. The run gets the text itself,
            // in settingsText.
            Settings trial;
            std::string why;
            if (!trial.merge(o.settingsText, why))
                throw BadArgument{"--settings: " + o.settingsPath + " is not valid settings: " + why};
        }
        if (app.count("--script")) {
            std::string text = readFile("--script", o.scriptPath, kMaxScriptBytes);
            std::string why;
            auto script = parseScript(text, why);
            // A bad line is reported exactly as "script:LINE: message".
            if (!script) throw BadArgument{why};
            o.script = std::move(*script);
        }
    } catch (const BadArgument& bad) {
        result.status = 2;
        result.message = bad.message;
        // Matches at position 0 only. Script line errors keep their exact form, while "--script:
        // cannot read ..." starts with dashes and gets the program name in front like the rest.
        if (result.message.rfind("script:", 0) != 0) result.message = "salvo: " + result.message;
        return result;
    }

    result.run = true;
    return result;
}

}  // namespace salvo
