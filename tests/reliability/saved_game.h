#pragma once
// The saved game as the store file holds it (cells, "LV", "Balls"), what a completed board advance
// can leave there, and what a resumed run must show of it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "salvo_process.h"

namespace salvo::reliability {

/// x and y of a cell key "X<x>Y<y>" written with whole numbers; none for anything else.
inline std::optional<std::pair<int, int>> parseCell(std::string_view key) {
    if (key.size() < 4 || key.front() != 'X') return std::nullopt;
    const auto yAt = key.find('Y', 1);
    if (yAt == std::string_view::npos) return std::nullopt;
    auto whole = [](std::string_view t, int& out) {
        if (t.empty()) return false;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        return ec == std::errc() && end == t.data() + t.size();
    };
    int x = 0, y = 0;
    if (!whole(key.substr(1, yAt - 1), x) || !whole(key.substr(yAt + 1), y)) return std::nullopt;
    return std::make_pair(x, y);
}

inline bool isSavedGameKey(std::string_view key) {
    return key == "LV" || key == "Balls" || (!key.empty() && key[0] == 'X');
}

/// The saved-game part of a table, and the rest.
inline std::pair<Table, Table> splitSavedGame(const Table& t) {
    Table saved, rest;
    for (const auto& [k, v] : t) (isSavedGameKey(k) ? saved : rest)[k] = v;
    return {saved, rest};
}

/// Keys whose value is 0 are the same as absent ones for every reader of the saved game.
inline Table withoutZeroCells(Table t) {
    for (auto it = t.begin(); it != t.end();)
        it = parseCell(it->first) && it->second.isInt && it->second.i == 0 ? t.erase(it) : std::next(it);
    return t;
}

inline std::int64_t intOf(const Table& t, const std::string& key) {
    auto it = t.find(key);
    if (it == t.end()) return 0;
    return it->second.isInt ? it->second.i : static_cast<std::int64_t>(it->second.r);
}

inline double numberOf(const Table& t, const std::string& key) {
    auto it = t.find(key);
    if (it == t.end()) return 0;
    return it->second.isInt ? static_cast<double>(it->second.i) : it->second.r;
}

/// A record exists exactly when some cell in x 0..40 is not 0.
inline bool hasRecord(const Table& t) {
    for (int x = 0; x <= 40; x += 4)
        for (int y = -20; y <= 20; y += 4)
            if (intOf(t, "X" + std::to_string(x) + "Y" + std::to_string(y)) != 0) return true;
    return false;
}

/// Empty when `t` is a saved game that the game's own writes can leave; otherwise what is wrong.
inline std::string savedGameFaults(const Table& t) {
    std::ostringstream out;
    for (const auto& [k, v] : t) {
        if (k.empty() || k[0] != 'X') continue;
        const auto cell = parseCell(k);
        if (!cell || cell->first % 4 != 0 || cell->second % 4 != 0 || cell->first < -40 || cell->first > 40 ||
            cell->second < -20 || cell->second > 20)
            out << "cell key off the grid: " << k << "; ";
        if (!v.isInt) out << k << " is stored as a real; ";
        if (v.isInt && v.i < -1) out << k << " = " << v.i << "; ";
    }
    auto lv = t.find("LV"), balls = t.find("Balls");
    if (lv != t.end() && (!lv->second.isInt || lv->second.i < 1)) out << "LV = " << lv->second << "; ";
    if (balls != t.end() && (!balls->second.isInt || balls->second.i < 1 || balls->second.i > 100))
        out << "Balls = " << balls->second << "; ";
    if (hasRecord(t) && (lv == t.end() || balls == t.end())) out << "a board without its LV and Balls; ";
    // Each sweep moves every column 4 to the left and brings a new one of the level it saves: the
    // column at x = 40 - 4k came with level LV - k, one pickup at most among at most 8 pieces.
    if (lv != t.end() && lv->second.isInt) {
        for (int x = 0; x <= 40; x += 4) {
            const std::int64_t level = lv->second.i - (40 - x) / 4;
            const std::int64_t most = level < 1 ? 0 : level < 100 ? 3 * level : level + 200;
            int pieces = 0, pickups = 0;
            for (int y = -20; y <= 20; y += 4) {
                const std::int64_t v = intOf(t, "X" + std::to_string(x) + "Y" + std::to_string(y));
                if (v == 0) continue;
                ++pieces;
                if (v == -1) ++pickups;
                if (v != -1 && (v < 1 || v > most))
                    out << "X" << x << "Y" << y << " = " << v << " beyond the " << most << " hit points of level "
                        << level << "; ";
            }
            if (pieces > 8) out << "column x = " << x << " holds " << pieces << " pieces; ";
            if (pickups > 1) out << "column x = " << x << " holds " << pickups << " pickups; ";
        }
    }
    return out.str();
}

/// The behaviour fields of the first object carrying behaviour `name`; null when none does.
inline const nlohmann::json* behaviourIn(const nlohmann::json& dump, const std::string& name) {
    for (const auto& o : dump.at("objects"))
        if (o.contains("behaviours") && o["behaviours"].contains(name)) return &o["behaviours"][name];
    return nullptr;
}

/// Pieces standing on the board in a dump: (target x, y) -> hit points, or -1 for a pickup.
inline std::map<std::pair<int, int>, std::int64_t> piecesIn(const nlohmann::json& dump) {
    std::map<std::pair<int, int>, std::int64_t> out;
    for (const auto& o : dump.at("objects")) {
        const auto& b = o.value("behaviours", nlohmann::json::object());
        const bool block = b.contains("HP"), pickup = b.contains("RacketRightadd");
        if (!o.value("active", false) || (!block && !pickup)) continue;
        const auto& fields = block ? b["HP"] : b["RacketRightadd"];
        if (!fields.contains("Y") || !fields["Y"].is_number()) continue;
        // A piece of the column spawned in the dumped frame runs its first frame in the next one: its
        // "Y" still holds 0, not the 44 it goes to, and it has not looked up the controller yet. It is
        // not on the board; read as it stands it would be a piece at x = 0 with no cell.
        if (!fields.value("Save", false) && fields.contains("createG") && fields["createG"].is_null()) continue;
        // "Y" is where the piece is going (the game's name for its target x); rows do not move.
        const int x = static_cast<int>(std::lround(fields["Y"].get<double>()));
        const int y = static_cast<int>(std::lround(o["position"][1].get<double>()));
        out[{x, y}] = block ? fields.value("Hp", 0) : -1;
    }
    return out;
}

/// What the controller of a dump is doing with the saved game.
struct ControllerState {
    bool groupOpen = false;  // a board advance is between its clearing and its end
    bool advancing = false;  // a column was spawned and its advance has not ended
    double ttime = 0, timeSpeed = 1;
};

inline ControllerState controllerIn(const nlohmann::json& dump) {
    ControllerState s;
    if (const nlohmann::json* c = behaviourIn(dump, "create")) {
        s.groupOpen = c->value("YI", 0) == 2 && c->value("GamePlay", false);
        s.advancing = c->value("YI", 0) >= 1 && c->value("GamePlay", false);
        s.ttime = c->value("ttime", 0.0);
        s.timeSpeed = c->value("timeSpeed", 1.0);
    }
    return s;
}

/// Checks that a run of two frames on a store holding `stored` shows that saved game: its board,
/// level and ball count when there is a record, the title screen (no game) when there is none.
inline void expectResumes(const Table& stored, const nlohmann::json& dump) {
    const nlohmann::json* c = behaviourIn(dump, "create");
    ASSERT_NE(c, nullptr) << "no game controller in the dump";
    if (!hasRecord(stored)) {
        EXPECT_FALSE(c->value("GamePlay", true)) << "a game started without a record";
        return;
    }
    EXPECT_TRUE(c->value("GamePlay", false)) << "the saved game was not resumed";
    EXPECT_EQ(c->value("LV", -1), intOf(stored, "LV"));
    EXPECT_EQ(c->value("Balls", -1), intOf(stored, "Balls"));
    std::map<std::pair<int, int>, std::int64_t> want;
    for (const auto& [k, v] : stored) {
        const auto cell = parseCell(k);
        if (!cell || !v.isInt || cell->first < -40 || cell->first > 40) continue;
        if (v.i == -1 || v.i >= 1) want[*cell] = v.i;
    }
    auto got = piecesIn(dump);
    // A column spawned at x = 48 is not part of the record.
    for (auto it = got.begin(); it != got.end();) it = it->first.first > 40 ? got.erase(it) : std::next(it);
    EXPECT_EQ(got, want) << "the resumed board differs from the stored one";
}

}  // namespace salvo::reliability
