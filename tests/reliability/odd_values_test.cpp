// A store edited by hand: every key of the game's layout holding values no writer produces. The game
// starts, resumes what the rules let it resume, and plays a few thousand frames of autoplay; where the
// rules say nothing, it does something sensible and says so in the log.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "salvo_process.h"
#include "saved_game.h"

namespace salvo::reliability {
namespace {

using Row = std::tuple<std::string, std::string, RawValue>;

Row i(const std::string& key, std::int64_t v) { return {key, "int", v}; }
Row r(const std::string& key, double v) { return {key, "real", v}; }
Row text(const std::string& key, const std::string& type, const std::string& v) { return {key, type, v}; }

/// What the two runs on the edited store showed.
struct Runs {
    nlohmann::json start;  // two frames: what was resumed
    nlohmann::json end;    // after the autoplay
    Table file;            // the store after the autoplay
    std::string log;       // both runs' logs

    const nlohmann::json& controller(const nlohmann::json& dump) const {
        static const nlohmann::json none = nlohmann::json::object();
        const nlohmann::json* c = behaviourIn(dump, "create");
        return c ? *c : none;
    }
    int startLV() const { return controller(start).value("LV", -1); }
    int startBalls() const { return controller(start).value("Balls", -1); }
    bool resumed() const { return controller(start).value("GamePlay", false); }
    bool logs(std::string_view words) const { return log.find(words) != std::string::npos; }
    /// The launcher's drawn scale, which is 1.5 times the ball size it uses.
    double gunScale() const {
        for (const auto& o : end.at("objects"))
            if (o.value("name", "") == "Gun" && o["scale"][0].is_number()) return o["scale"][0].get<double>();
        return std::nan("");
    }
    std::map<std::pair<int, int>, std::int64_t> startPieces() const { return piecesIn(start); }
};

struct OddCase {
    const char* name;
    std::vector<Row> rows;
    bool onASavedGame;  // written over a saved game of level 5 with 3 balls
    std::function<void(const Runs&)> expect;
};

void PrintTo(const OddCase& c, std::ostream* os) { *os << c.name; }

const std::vector<Row> kSavedGame = {i("LV", 5), i("Balls", 3), i("X40Y0", 3), i("X40Y8", -1), i("X36Y-4", 6)};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();

auto gunAtSize(double size) {
    return [size](const Runs& x) {
        EXPECT_TRUE(x.logs("ball size")) << x.log;
        EXPECT_NEAR(x.gunScale(), 1.5 * size, 1e-5);
    };
}
auto unchanged(const std::string& key, Stored v) {
    return [key, v](const Runs& x) {
        ASSERT_TRUE(x.file.count(key)) << key;
        EXPECT_EQ(x.file.at(key), v) << key;
    };
}
auto resumesAt(int lv, int balls, bool logged) {
    return [=](const Runs& x) {
        ASSERT_TRUE(x.resumed()) << "the saved game was not resumed";
        EXPECT_EQ(x.startLV(), lv);
        EXPECT_EQ(x.startBalls(), balls);
        if (const nlohmann::json* gun = behaviourIn(x.start, "Gun")) {
            EXPECT_EQ(gun->value("NexLv", -1), lv);
        }
        EXPECT_EQ(x.logs("out of range"), logged) << x.log;
    };
}
auto newGame() {
    return [](const Runs& x) { EXPECT_FALSE(x.resumed()) << "no record, yet a game was resumed"; };
}

const std::vector<OddCase>& cases() {
    static const std::vector<OddCase> all = {
        // Best level: raised to the level whenever it is not above it, never lowered.
        {"TopScoreNegative",
         {r("TopScore", -5)},
         false,
         [](const Runs& x) { EXPECT_GE(numberOf(x.file, "TopScore"), 1.0); }},
        {"TopScoreHuge", {r("TopScore", 1e38)}, false, unchanged("TopScore", {false, 0, 1e38})},
        {"TopScoreAsInt",
         {i("TopScore", 7)},
         false,
         [](const Runs& x) { EXPECT_GE(numberOf(x.file, "TopScore"), 7.0); }},
        {"TopScoreText",
         {text("TopScore", "real", "lots")},
         false,
         [](const Runs& x) {
             EXPECT_TRUE(x.logs("unexpected form")) << x.log;
             EXPECT_GE(numberOf(x.file, "TopScore"), 1.0);
         }},
        {"TopScoreNaN", {text("TopScore", "real", "NaN")}, false, nullptr},
        // Ball size: the slider keeps it in 0.025..0.4; the launcher plays a stray one at the nearest size.
        {"SizeNegative", {r("Size", -1)}, false, gunAtSize(0.025)},
        {"SizeZero", {r("Size", 0)}, false, gunAtSize(0.025)},
        {"SizeHuge", {r("Size", 1e30)}, false, gunAtSize(0.4)},
        {"SizeNaN", {text("Size", "real", "NaN")}, false, gunAtSize(0.25)},
        {"SizeAsInt", {i("Size", 3)}, false, gunAtSize(0.4)},
        // Skin choice: a skin the scene lacks plays as skin 0, and the choice is left stored.
        {"SkinWithNoSkin",
         {i("SpriteS", 99)},
         false,
         [](const Runs& x) {
             EXPECT_TRUE(x.logs("no ball skin 99")) << x.log;
             unchanged("SpriteS", {true, 99, 0})(x);
         }},
        {"SkinNegative",
         {i("SpriteS", kIntMin)},
         false,
         [](const Runs& x) { EXPECT_TRUE(x.logs("no ball skin")) << x.log; }},
        {"SkinAsReal",
         {r("SpriteS", 2.5)},
         false,
         [](const Runs& x) { EXPECT_FALSE(x.logs("no ball skin")) << x.log; }},
        // Skin locks: skin 0 is unlocked at every start; other odd markers are left as they are.
        {"SkinKeysOdd",
         {i("0", 0), i("3", 7), i("5", -1), r("7", 0.5)},
         false,
         [](const Runs& x) {
             unchanged("0", {true, 1, 0})(x);
             unchanged("3", {true, 7, 0})(x);
             unchanged("5", {true, -1, 0})(x);
         }},
        // Sound switch: a value with no picture keeps the picture and is logged; only 1 plays sounds.
        {"BgmOdd",
         {i("Bgm", 5)},
         false,
         [](const Runs& x) {
             EXPECT_TRUE(x.logs("\"Bgm\" holds 5")) << x.log;
             unchanged("Bgm", {true, 5, 0})(x);
         }},
        {"BgmNegative", {i("Bgm", -7)}, false, [](const Runs& x) { EXPECT_TRUE(x.logs("\"Bgm\" holds -7")) << x.log; }},
        {"BgmAsReal", {r("Bgm", 1.0)}, false, [](const Runs& x) { EXPECT_FALSE(x.logs("\"Bgm\" holds")) << x.log; }},
        // Read by nothing, written only when absent.
        {"TimeupOdd", {r("Timeup", -1e30)}, false, unchanged("Timeup", {false, 0, -1e30})},
        {"RatingMarkerAsInt", {i("3L02Doyoulikethisgame", 5)}, false, unchanged("3L02Doyoulikethisgame", {true, 5, 0})},
        // Recall flag: cleared at every start.
        {"BackOdd", {i("Back", 99)}, true, [](const Runs& x) { EXPECT_LE(intOf(x.file, "Back"), 2); }},
        {"BackNegative", {i("Back", -1)}, false, [](const Runs& x) { EXPECT_GE(intOf(x.file, "Back"), 0); }},
        // Continue marker: only exactly 1.0 counts as used.
        {"ContinueAlmostOne", {r("Continue", 0.999)}, false, nullptr},
        {"ContinueNaN", {text("Continue", "real", "NaN")}, false, nullptr},
        {"ContinueHuge", {r("Continue", 1e30)}, true, nullptr},
        // Saved level and ball count: resumed as stored when they are ones a game can have.
        {"LevelAsReal", {r("LV", 7.9)}, true, resumesAt(7, 3, false)},
        {"LevelNegative", {i("LV", -5)}, true, resumesAt(1, 3, true)},
        {"LevelZero", {i("LV", 0)}, true, resumesAt(1, 3, true)},
        {"LevelText", {text("LV", "int", "five")}, true, resumesAt(1, 3, true)},
        {"LevelHuge", {i("LV", kIntMax)}, true, resumesAt(1 << 24, 3, true)},
        {"LevelNearTheTop", {i("LV", kIntMax - 100)}, true, resumesAt(1 << 24, 3, true)},
        {"LevelBeyondInt", {i("LV", 1LL << 40)}, true, resumesAt(1 << 24, 3, true)},
        {"BallsZero", {i("Balls", 0)}, true, resumesAt(5, 1, true)},
        {"BallsNegative", {i("Balls", kIntMin)}, true, resumesAt(5, 1, true)},
        {"BallsHuge", {i("Balls", 1000)}, true, resumesAt(5, 100, true)},
        {"BallsAsReal", {r("Balls", 2.5)}, true, resumesAt(5, 2, false)},
        // Cells: the restorer builds -1 and n >= 1 and ignores the rest; any non-zero value is a record.
        {"CellsOtherNegatives",
         {i("X40Y4", -2), i("X32Y12", kIntMin)},
         true,
         [](const Runs& x) {
             ASSERT_TRUE(x.resumed());
             const auto pieces = x.startPieces();
             EXPECT_EQ(pieces.count({40, 4}), 0u);
             EXPECT_EQ(pieces.count({32, 12}), 0u);
             EXPECT_EQ(pieces.count({40, 0}), 1u);
         }},
        {"CellHuge",
         {i("X40Y-4", kIntMax)},
         true,
         [](const Runs& x) {
             const auto pieces = x.startPieces();
             ASSERT_EQ(pieces.count({40, -4}), 1u);
             EXPECT_EQ(pieces.at({40, -4}), kIntMax);
         }},
        {"CellAsReal",
         {r("X36Y-8", 2.5)},
         true,
         [](const Runs& x) {
             const auto pieces = x.startPieces();
             ASSERT_EQ(pieces.count({36, -8}), 1u);
             EXPECT_EQ(pieces.at({36, -8}), 2);
         }},
        {"CellText",
         {text("X40Y0", "int", "three")},
         true,
         [](const Runs& x) {
             EXPECT_EQ(x.startPieces().count({40, 0}), 0u);
         }},
        {"OnlyPickups",
         {i("LV", 4), i("Balls", 2), i("X40Y0", -1), i("X28Y-20", -1)},
         false,
         [](const Runs& x) {
             ASSERT_TRUE(x.resumed()) << "a board of pickups is a record";
             EXPECT_EQ(x.startPieces(), (std::map<std::pair<int, int>, std::int64_t>{{{40, 0}, -1}, {{28, -20}, -1}}));
         }},
        {"KeyWithAFraction", {i("X40Y-7.5", 5), i("LV", 9), i("Balls", 2)}, false, newGame()},
        {"KeysOffTheGrid", {i("X41Y0", 5), i("X44Y0", 5), i("X0Y22", 5), i("X040Y0", 5), i("LV", 9)}, false, newGame()},
        {"CellPastTheLeftEdgeOnly", {i("X-8Y0", 4), i("LV", 9)}, false, newGame()},
        {"CellFarPastTheEdges", {i("X-400Y0", 4), i("X400Y0", 4), i("X0Y-400", 4)}, false, newGame()},
        // Keys the game does not know are kept and ignored.
        {"UnknownKeys", {i("Foo", 1), r("", 2), i("X", 3), i("XY", 4)}, true, unchanged("Foo", {true, 1, 0})},
    };
    return all;
}

class OddStoredValues : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddStoredValues, GameStartsAndPlays) {
    const OddCase& c = GetParam();
    ScratchDir dir("salvo-odd");
    const fs::path store = dir / "store.sqlite";
    if (c.onASavedGame) writeRows(store, kSavedGame);
    writeRows(store, c.rows);
    copyStore(store, dir / "start.sqlite");

    const Ended start = runSalvo(
        {"--headless", "--frames", "2", "--store", "start.sqlite", "--dump", "start.json", "--log", "start.log"},
        dir.path());
    ASSERT_TRUE(start.exited && start.status == 0) << start.err;
    const Ended end = runSalvo({"--headless", "--autoplay", "--frames", "3000", "--store", "store.sqlite", "--dump",
                                "end.json", "--log", "end.log"},
                               dir.path());
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;

    Runs x{readJson(dir / "start.json"), readJson(dir / "end.json"), readTable(store),
           readText(dir / "start.log") + readText(dir / "end.log")};
    ASSERT_EQ(x.end.value("frame", 0), 3000);
    EXPECT_EQ(integrityCheck(store), "ok");
    // It was played: the level moved, or the best level rose.
    const Table before = [&] {
        Table t;
        for (const auto& [k, v] : tableOfDump(x.start)) t[k] = v;
        return t;
    }();
    const int endLV = x.controller(x.end).value("LV", -1);
    EXPECT_TRUE(endLV != x.startLV() || numberOf(x.file, "TopScore") > numberOf(before, "TopScore"))
        << "no level was played";
    if (c.expect) c.expect(x);
}

INSTANTIATE_TEST_SUITE_P(Keys, OddStoredValues, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvo::reliability
