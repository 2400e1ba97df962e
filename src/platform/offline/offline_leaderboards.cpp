/*
 * Answers leaderboard requests from locally kept scores. A request is first recorded in the
 * scene's request list, then checked by refusal(), then worked out at once from the database; a
 * result for a callback is posted to the scene's answer queue instead of being handed over inside
 * the call. Reads go through ranking(), which reduces the raw scores of one board and span to one
 * ranked row per holder, so pages, variants, new-best checks and the drawn screen agree. Writes go
 * through add(), which shares a fault text and a retry timer with update(), the per-frame call
 * that writes scores left waiting by a locked file.
 */
#include "platform/offline/offline_leaderboards.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/offline/leaderboard_screen.h"
#include "platform/scene.h"

namespace salvo {

namespace {

constexpr std::int64_t kDayMillis = 24LL * 60 * 60 * 1000;
constexpr int kMaxPage = 25;  // the most entries one page holds
// Each name here must be one spanStart() knows, because its result is dereferenced unchecked for
// them. The order also matters: submitScore() pairs these by index with its daily, weekly and
// all-time results.
constexpr const char* kSpans[] = {"Daily", "Weekly", "AllTime"};
constexpr const char* kCollections[] = {"Public", "Social"};

// Division rounding down, where C++ rounds toward zero. A time of -1 ms gives 0 from the plain
// division and -1 here, so times before 1970 fall in the day that contains them.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

ServiceError error(int code, std::string why) { return {code, std::to_string(code) + ": " + std::move(why)}; }

std::string bool01(bool v) { return v ? "true" : "false"; }

}  // namespace

// Works in whole days since 1970. For a week it steps back by the days passed since Sunday; the
// second % 7 keeps that count in 0..6 for days before the first Sunday. Day 4 gives (1 + 7) % 7 =
// 1, so the week starts on day 3; day 0 gives (-3 + 7) % 7 = 4, so it starts on day -4.
std::optional<std::int64_t> spanStart(const std::string& timeSpan, std::int64_t nowMillis) {
    const std::int64_t day = floorDiv(nowMillis, kDayMillis);
    if (timeSpan == "Daily") return day * kDayMillis;
    // 1970-01-04, day 3, was a Sunday.
    if (timeSpan == "Weekly") return (day - ((day - 3) % 7 + 7) % 7) * kDayMillis;
    if (timeSpan == "AllTime") return std::numeric_limits<std::int64_t>::min();
    return std::nullopt;
}

std::string groupDigits(std::int64_t v) {
    std::string digits = std::to_string(v);
    const std::size_t first = digits[0] == '-' ? 1 : 0;
    // Goes from the right, so an inserted comma never shifts the positions still to be visited:
    // 1234567 becomes 1234,567 and then 1,234,567. Counting from past the sign leaves -123 as it
    // is instead of giving -,123.
    for (std::size_t i = digits.size(); i > first + 3; i -= 3) digits.insert(i - 3, ",");
    return digits;
}

OfflineLeaderboards::OfflineLeaderboards(Scene& scene, const std::string& dbPath, std::vector<OfflineBoard> boards,
                                         PlayerSource player, Clock clock)
    : scene_(scene), db_(dbPath, scene.log()), boards_(std::move(boards)), player_(std::move(player)),
      clock_(std::move(clock)) {}

// The pointer refers into boards_ and is null for an unknown id. Callers that dereference it have
// had the id accepted by refusal() first.
const OfflineBoard* OfflineLeaderboards::board(const std::string& id) const {
    for (const auto& b : boards_)
        if (b.id == id) return &b;
    return nullptr;
}

// None means the request may go on. The order decides which fault is reported: a configured
// failure first, then a missing sign-in, then an unknown board. A null leaderboardId skips the
// board check, for requests that cover all boards. Callers and add() dereference player_() without
// a check of their own, so this has to pass before they do.
std::optional<ServiceError> OfflineLeaderboards::refusal(const char* step, const std::string* leaderboardId) const {
    const std::string injected = scene_.settings().getString(std::string("leaderboard.offline.fail.") + step);
    if (!injected.empty()) return ServiceError{status::Error, injected};
    if (!player_ || !player_()) return error(status::SignInRequired, "The player is not signed in.");
    if (leaderboardId && !board(*leaderboardId)) return error(status::Error, "No leaderboard has this id.");
    return std::nullopt;
}

// Reduces the board's scores to one row per holder, then sorts and numbers them. With A 50, B 70,
// A 70, A 60 in time order, A keeps the later 70 and B the earlier one, so B is ranked 1 and A 2.
// Equal scores still get different ranks.
std::vector<OfflineLeaderboards::Ranked> OfflineLeaderboards::ranking(const std::string& boardId,
                                                                      std::int64_t since) const {
    // Scores come oldest first, so a holder's first best is the one that reached it first.
    std::vector<Ranked> out;
    for (const StoredScore& s : db_.scores(boardId, since)) {
        auto it = std::find_if(out.begin(), out.end(), [&](const Ranked& r) { return r.best.playerId == s.playerId; });
        if (it == out.end()) {
            out.push_back({s, 0});
        } else {
            // Strictly greater, so a repeated best keeps the time and tag of the first one, which
            // the tie-break below relies on.
            if (s.score > it->best.score) it->best = s;
            it->best.playerName = s.playerName;  // the holder's latest name
        }
    }
    // Higher score first, then the one reached earlier, then the smaller id, so that two holders
    // equal in score and time still have a fixed order.
    std::stable_sort(out.begin(), out.end(), [](const Ranked& a, const Ranked& b) {
        if (a.best.score != b.best.score) return a.best.score > b.best.score;
        if (a.best.atMillis != b.best.atMillis) return a.best.atMillis < b.best.atMillis;
        return a.best.playerId < b.best.playerId;
    });
    for (std::size_t i = 0; i < out.size(); ++i) out[i].rank = static_cast<long>(i + 1);
    return out;
}

std::optional<StoredScore> OfflineLeaderboards::bestOf(const std::string& boardId, const std::string& playerId,
                                                       std::int64_t since) const {
    // Rows are one per holder, so the first match is the only one. None means the player has no
    // score in the span.
    for (const Ranked& r : ranking(boardId, since))
        if (r.best.playerId == playerId) return r.best;
    return std::nullopt;
}

// Needs a signed-in player, which refusal() has established for the callers. True also covers a
// score that only waits in memory, so a locked file counts as a successful submission; `why` is
// filled only on false. addFault_ holds the last fault logged, so a lasting fault gives one line
// and the first clean write after it gives one more.
bool OfflineLeaderboards::add(const std::string& boardId, std::int64_t score, const std::string& tag,
                              std::string& why) {
    const std::optional<Player> p = player_();
    if (db_.add(boardId, {p->id, p->displayName, score, tag, clock_()})) {
        if (db_.waiting() > 0) {
            const std::string locked = "the file is locked by another program; scores wait in memory and are retried";
            if (addFault_ != locked) scene_.log().general("leaderboards: " + locked);
            addFault_ = locked;
            retryIn_ = 1;
            return true;
        }
        if (!addFault_.empty()) scene_.log().general("leaderboards: scores are kept again");
        addFault_.clear();
        return true;
    }
    why = db_.lastError();
    // A full disk refuses every score of a long session; one line says so.
    if (why != addFault_) scene_.log().general("leaderboards: a score could not be kept: " + why);
    addFault_ = why;
    return false;
}

void OfflineLeaderboards::update(float unscaledDt) {
    if (db_.waiting() == 0) return;
    retryIn_ -= unscaledDt;
    if (retryIn_ > 0) return;
    // Set, not added to, so one very long frame leads to a single try and not a burst of them.
    retryIn_ = 1;
    if (!db_.retry()) return;
    scene_.log().general("leaderboards: scores are kept again");
    // Clearing the text lets the next lock be logged again.
    addFault_.clear();
}

void OfflineLeaderboards::submitScore(const std::string& leaderboardId, std::int64_t score, const std::string& tag) {
    scene_.requests().add("submitScore", {leaderboardId, std::to_string(score), tag});
    // Without a callback the refusal goes unreported, but a failed write still reaches the log
    // through add().
    if (refusal("submit", &leaderboardId)) return;
    std::string why;
    add(leaderboardId, score, tag, why);
}

void OfflineLeaderboards::submitScore(const std::string& leaderboardId, std::int64_t score, const std::string& tag,
                                      std::function<void(SubmissionResult)> done) {
    scene_.requests().add("submitScore", {leaderboardId, std::to_string(score), tag});
    SubmissionResult r;
    if (auto refused = refusal("submit", &leaderboardId)) {
        r.error = *refused;
    } else {
        const Player p = *player_();
        // One clock reading serves all three spans, so they cannot straddle midnight between them.
        const std::int64_t now = clock_();
        SpanResult* spans[] = {&r.daily, &r.weekly, &r.allTime};
        std::optional<StoredScore> before[3];
        // Must be read before add(): afterwards the new score would be among the bests and be
        // compared with itself.
        for (int i = 0; i < 3; ++i) before[i] = bestOf(leaderboardId, p.id, *spanStart(kSpans[i], now));
        std::string why;
        if (!add(leaderboardId, score, tag, why)) {
            r.error = error(status::InternalError, "The score could not be kept: " + why);
        } else {
            r.succeeded = true;
            r.playerId = p.id;
            for (int i = 0; i < 3; ++i) {
                SpanResult& s = *spans[i];
                // An equal score is no new best. With no score today, 500 this week and 900
                // overall, submitting 600 is a new best for the day and the week, while the
                // all-time result reports 900 with its old tag.
                s.newBest = !before[i] || score > before[i]->score;
                s.rawScore = s.newBest ? score : before[i]->score;
                s.scoreTag = s.newBest ? tag : before[i]->tag;
                s.formattedScore = groupDigits(s.rawScore);
            }
        }
    }
    // The result and callback are moved into the closure because it runs after this call has
    // returned.
    scene_.answers().post([r = std::move(r), done = std::move(done)] {
        if (done) done(r);
    });
}

void OfflineLeaderboards::loadTopScores(const std::string& leaderboardId, const std::string& timeSpan,
                                        const std::string& collection, int maxResults, bool forceReload,
                                        std::function<void(ScorePage)> done) {
    scene_.requests().add("loadTopScores",
                          {leaderboardId, timeSpan, collection, std::to_string(maxResults), bool01(forceReload)});
    ScorePage page;
    const std::optional<std::int64_t> since = spanStart(timeSpan, clock_());
    const bool knownCollection = collection == "Public" || collection == "Social";
    // Checked before the span and collection, so a signed-out player gets the sign-in error even
    // when those are wrong too.
    if (auto refused = refusal("load_top_scores", &leaderboardId)) {
        page.error = *refused;
    } else if (!since || !knownCollection) {
        page.error = error(status::DeveloperError, "Unknown time span or collection.");
    } else {
        const Player me = *player_();
        page.succeeded = true;
        page.leaderboardDisplayName = board(leaderboardId)->displayName;
        // Clamped while still signed: 0 and -5 become 1, and 100 becomes 25. A negative number
        // cast first would turn into a huge limit.
        const auto limit = static_cast<std::size_t>(std::clamp(maxResults, 1, kMaxPage));
        for (const Ranked& r : ranking(leaderboardId, *since)) {
            // Offline, the player's social circle is the player alone.
            if (collection == "Social" && r.best.playerId != me.id) continue;
            // Comes after the Social filter, so skipped holders do not use up the page and the
            // player is found at any rank.
            if (page.entries.size() == limit) break;
            ScoreEntry e;
            // Alone in the collection, the player is first there whatever the public rank.
            e.rank = collection == "Social" ? 1 : r.rank;
            e.displayRank = groupDigits(e.rank);
            e.rawScore = r.best.score;
            e.displayScore = groupDigits(r.best.score);
            e.scoreHolder = r.best.playerId;
            e.scoreHolderDisplayName = r.best.playerName;
            e.scoreTag = r.best.tag;
            e.timestampMillis = r.best.atMillis;
            page.entries.push_back(std::move(e));
        }
    }
    scene_.answers().post([page = std::move(page), done = std::move(done)] {
        if (done) done(page);
    });
}

LeaderboardInfo OfflineLeaderboards::info(const OfflineBoard& b) const {
    LeaderboardInfo out{b.id, b.displayName, {}};
    const std::optional<Player> me = player_ ? player_() : std::nullopt;
    const std::int64_t now = clock_();
    // A variant exists for each collection and span that holds a score.
    for (const char* collection : kCollections) {
        for (const char* span : kSpans) {
            std::vector<Ranked> ranked = ranking(b.id, *spanStart(span, now));
            const bool social = std::string(collection) == "Social";
            // With nobody signed in this empties the list, so no Social variant is made.
            if (social) std::erase_if(ranked, [&](const Ranked& r) { return !me || r.best.playerId != me->id; });
            if (ranked.empty()) continue;
            LeaderboardVariant v;
            v.collection = collection;
            v.timeSpan = span;
            v.numScores = static_cast<long>(ranked.size());
            // The -1 values stay when others have scores in the span but the player has none.
            // hasPlayerInfo tells that apart from a real score of -1.
            v.playerRank = -1;
            v.rawPlayerScore = -1;
            for (const Ranked& r : ranked) {
                if (!me || r.best.playerId != me->id) continue;
                v.hasPlayerInfo = true;
                v.playerRank = social ? 1 : r.rank;
                v.displayPlayerRank = groupDigits(v.playerRank);
                v.rawPlayerScore = r.best.score;
                v.displayPlayerScore = groupDigits(r.best.score);
                v.playerScoreTag = r.best.tag;
            }
            out.variants.push_back(std::move(v));
        }
    }
    return out;
}

void OfflineLeaderboards::loadLeaderboard(const std::string& leaderboardId, bool forceReload,
                                          std::function<void(LeaderboardsResult)> done) {
    scene_.requests().add("loadLeaderboard", {leaderboardId, bool01(forceReload)});
    LeaderboardsResult r;
    if (auto refused = refusal("load_leaderboard", &leaderboardId)) {
        r.error = *refused;
    } else {
        r.succeeded = true;
        r.leaderboards.push_back(info(*board(leaderboardId)));
    }
    scene_.answers().post([r = std::move(r), done = std::move(done)] {
        if (done) done(r);
    });
}

void OfflineLeaderboards::loadAllLeaderboards(bool forceReload, std::function<void(LeaderboardsResult)> done) {
    scene_.requests().add("loadAllLeaderboards", {bool01(forceReload)});
    LeaderboardsResult r;
    if (auto refused = refusal("load_all", nullptr)) {
        r.error = *refused;
    } else {
        r.succeeded = true;
        // No boards at all is still a success, with an empty list.
        for (const OfflineBoard& b : boards_) r.leaderboards.push_back(info(b));
    }
    scene_.answers().post([r = std::move(r), done = std::move(done)] {
        if (done) done(r);
    });
}

void OfflineLeaderboards::showAllLeaderboards(std::function<void(ScreenResult)> opened, std::function<void()> closed) {
    scene_.requests().add("showAllLeaderboards", {});
    ScreenResult r;
    if (auto refused = refusal("screen", nullptr))
        r.error = *refused;
    else
        r.succeeded = true;
    // Whether the request succeeds is settled above, but the screen is built when this runs. It
    // captures `this`, so the service must still exist then, and also when the close button is
    // clicked. It is mutable so that `closed` can be moved on into the button's callback.
    scene_.answers().post([this, r, opened = std::move(opened), closed = std::move(closed)]() mutable {
        if (opened) opened(r);
        // The replay of an online run (its session said the player's best on the server): its screens
        // were the server's, outside the game, so none opens here and the pointer reaches the game
        // as it did then.
        if (!r.succeeded || scene_.settings().has("online.best")) return;
        // Drawn when the answer arrives, so it lies over whatever the game made meanwhile.
        const std::optional<Player> me = player_ ? player_() : std::nullopt;
        std::vector<ScreenBoard> pages;
        for (const OfflineBoard& b : boards_) {
            ScreenBoard page{b.displayName, {}};
            for (const Ranked& e : ranking(b.id, *spanStart("AllTime", clock_()))) {
                const bool mine = me && e.best.playerId == me->id;
                // The first eight rows plus the player's own: ranked 20th, the player appears as a
                // ninth row after rank 8. That is also the most rows the screen draws in a column.
                if (page.rows.size() < 8 || mine)
                    page.rows.push_back(
                        {groupDigits(e.rank) + ".  " + e.best.playerName + "   " + groupDigits(e.best.score), mine});
            }
            pages.push_back(std::move(page));
        }
        // The close callback is needed to build the screen, before the screen's reference exists.
        // Both share this slot, which is filled once the build returns.
        auto slot = std::make_shared<ObjectRef>();
        *slot = buildLeaderboardScreen(scene_, pages, [this, slot, closed = std::move(closed)]() {
            Object* screen = slot->get();
            if (!screen || screen->removing()) return;  // a second click in the same frame
            screen->remove();
            std::erase(screens_, *slot);
            // `closed` goes through the answer queue like other callbacks, so it does not run
            // inside the button's click.
            scene_.answers().post([closed] {
                if (closed) closed();
            });
        });
        screens_.push_back(*slot);
    });
}

std::size_t OfflineLeaderboards::screensOpen() const {
    std::size_t n = 0;
    for (const ObjectRef& s : screens_)
        if (s && !s->removing()) ++n;
    return n;
}

std::vector<std::pair<std::string, StoredScore>> OfflineLeaderboards::allScores() const {
    std::vector<std::pair<std::string, StoredScore>> out;
    // Goes by the configured boards, in their order and oldest score first within each. The
    // smallest time as the start leaves no score out.
    for (const OfflineBoard& b : boards_)
        for (StoredScore& s : db_.scores(b.id, std::numeric_limits<std::int64_t>::min()))
            out.emplace_back(b.id, std::move(s));
    return out;
}

// Writes straight to the database, past the sign-in check, the request list and the clock, so each
// score keeps its own holder and time. Scores that meet a locked file wait there and are picked up
// by update().
void OfflineLeaderboards::restore(const std::vector<std::pair<std::string, StoredScore>>& scores) {
    for (const auto& [board, score] : scores) db_.add(board, score);
}

}  // namespace salvo
