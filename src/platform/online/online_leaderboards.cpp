/*
 * Submits scores to the score server and fetches its boards, all through ScoreClient, and hands
 * results to the game by posting them to the scene's answers. A score submitted without a handler
 * is noted in kept_, saved to a file and sent until the server has given a final answer; one
 * submitted with a handler is sent once and its outcome reported. Submissions only queue up in
 * deferred_, so update has to be called regularly: it sends the queue and, at intervals, tries
 * again what is still waiting. Whole runs kept from earlier go out one by one before the kept
 * scores.
 */
#include "platform/online/online_leaderboards.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/input_file.h"
#include "platform/offline/leaderboard_screen.h"
#include "platform/offline/offline_leaderboards.h"
#include "platform/online/score_client.h"
#include "platform/output_file.h"
#include "platform/scene.h"

namespace salvo {

using nlohmann::json;

namespace {

constexpr int kMaxPage = 25;
// Rows asked for per board on the screen; the player's own row may follow as a ninth.
constexpr int kScreenRows = 8;

std::string bool01(bool v) { return v ? "true" : "false"; }

// Ids are put into request paths without escaping, so a slash or question mark would change the
// request. 1 to 64 letters, digits, underscores, hyphens and dots pass.
bool usableId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// Three bytes become four characters of six bits each, and a short last group is filled up with
// "=": "Man" gives TWFu, "Ma" gives TWE= and "M" gives TQ==. Empty input gives an empty string.
std::string base64(std::string_view in) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Through unsigned char first: a byte from 0x80 up would otherwise be sign-extended and spoil
    // the bits of its neighbours.
    auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(in[k])); };
    // Written as i + 2 < size because size - 2 would wrap round for inputs of fewer than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        const unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        for (int k = 3; k >= 0; --k) out += kAlphabet[(n >> (6 * k)) & 63];
    }
    if (i < in.size()) {
        const bool two = i + 1 < in.size();
        // One or two bytes are left. They sit at the top of the 24 bits, and the missing ones
        // count as zero.
        const unsigned n = (byte(i) << 16) | (two ? byte(i + 1) << 8 : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += two ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A submission the server could not take now (down, busy, failing, or the sign-in not through).
bool sendLater(const ServerReply& reply) {
    // Any other failure is final: flush then logs it and drops the score instead of trying again.
    return !reply.ok &&
           (!reply.reachable || reply.status == status::Interrupted || reply.status == status::InternalError ||
            reply.status == status::SignInRequired || reply.status == status::InvalidAccount);
}

ServiceError refusedLocally(int code, const std::string& why) { return {code, std::to_string(code) + ": " + why}; }

// The display strings are made here from the numbers, not taken from the server.
ScoreEntry entryFrom(const json& e) {
    ScoreEntry s;
    s.rank = jsonInt(e, "rank");
    s.displayRank = groupDigits(s.rank);
    s.rawScore = jsonInt(e, "score");
    s.displayScore = groupDigits(s.rawScore);
    s.scoreHolder = jsonText(e, "player_id");
    s.scoreHolderDisplayName = jsonText(e, "display_name");
    s.scoreTag = jsonText(e, "tag");
    s.timestampMillis = jsonInt(e, "at_ms");
    return s;
}

// A leaderboard's description from the server as the service's variants: a public one for each
// span holding scores, a social one (the player alone) for each span holding the player's.
LeaderboardInfo infoFrom(const json& b) {
    LeaderboardInfo out{jsonText(b, "id"), jsonText(b, "name"), {}};
    for (const char* collection : {"Public", "Social"}) {
        for (const char* span : {"Daily", "Weekly", "AllTime"}) {
            const json v = jsonObject(jsonObject(b, "spans"), span);
            const bool social = std::string(collection) == "Social";
            // An empty player object means the player has no score in this span.
            const bool mine = !jsonObject(v, "player").empty();
            const long count = static_cast<long>(jsonInt(v, "count"));
            // With 120 scores and the player at rank 57, the public variant says 120 scores and
            // rank 57, the social one 1 score and rank 1. Without a score of the player's there is
            // no social variant, and a board without scores in any span yields none at all.
            if (social ? !mine : count == 0) continue;
            LeaderboardVariant var;
            var.collection = collection;
            var.timeSpan = span;
            var.numScores = social ? 1 : count;
            // -1 stands for no score of the player's; hasPlayerInfo is then left unset here.
            var.playerRank = -1;
            var.rawPlayerScore = -1;
            if (mine) {
                const ScoreEntry e = entryFrom(jsonObject(v, "player"));
                var.hasPlayerInfo = true;
                var.playerRank = social ? 1 : e.rank;
                var.displayPlayerRank = groupDigits(var.playerRank);
                var.rawPlayerScore = e.rawScore;
                var.displayPlayerScore = e.displayScore;
                var.playerScoreTag = e.scoreTag;
            }
            out.variants.push_back(std::move(var));
        }
    }
    return out;
}

}  // namespace

// Reads the kept scores at once but sends nothing: what was pending waits for an update, a flush
// or resubmitBest once the player is signed in.
OnlineLeaderboards::OnlineLeaderboards(Scene& scene, ScoreClient& client, std::function<bool()> signedIn,
                                       std::string keptPath, ReplaySource replays, double retrySeconds)
    : scene_(scene), client_(client), signedIn_(std::move(signedIn)), keptPath_(std::move(keptPath)),
      replays_(std::move(replays)), retrySeconds_(retrySeconds) {
    load();
}

void OnlineLeaderboards::load() {
    if (keptPath_.empty()) return;
    std::string why;
    const std::optional<std::string> text = readOwnFile(keptPath_, why);
    if (!text) {
        if (why.empty()) return;  // none kept yet
        scene_.log().general("online: the kept scores' file " + keptPath_ + " cannot be used (" + why +
                             "): it is left alone, and scores wait for the server in memory only");
        // The fault has just been logged, so save stays quiet about its own failures until one
        // save succeeds.
        keptFaultSaid_ = true;
        return;
    }
    // Text that is too large or does not parse ends up as no object and is turned down by the next
    // check.
    const json j = text->size() > kMaxOwnFileBytes ? json() : json::parse(*text, nullptr, false);
    if (!j.is_object() || !j.contains("boards") || !j["boards"].is_object()) {
        scene_.log().general("online: " + keptPath_ + " is not a file of kept scores; starting without it");
        return;
    }
    for (const auto& [id, v] : j["boards"].items()) {
        // A bad entry is skipped by itself; the other boards are still read.
        if (!v.is_object() || !usableId(id)) continue;
        Kept k;
        // save writes null for a value that is not set; null is no integer, so it stays unset
        // here. Whether a score was in flight is not in the file, so one still unanswered when the
        // game ended is simply sent again.
        if (v.contains("acknowledged") && v["acknowledged"].is_number_integer())
            k.acknowledged = v["acknowledged"].get<std::int64_t>();
        if (v.contains("pending") && v["pending"].is_number_integer()) k.pending = v["pending"].get<std::int64_t>();
        if (v.contains("tag") && v["tag"].is_string()) k.tag = v["tag"].get<std::string>();
        kept_[id] = k;
    }
}

// Writes every board anew, so it can be called after any change to kept_. Without a path the
// scores live in memory only.
void OnlineLeaderboards::save() {
    if (keptPath_.empty()) return;
    json boards = json::object();
    for (const auto& [id, k] : kept_) {
        json v = {{"tag", k.tag}};
        v["acknowledged"] = k.acknowledged ? json(*k.acknowledged) : json(nullptr);
        v["pending"] = k.pending ? json(*k.pending) : json(nullptr);
        boards[id] = v;
    }
    std::string error;
    if (writeOwnFile(keptPath_, json{{"boards", boards}}.dump() + "\n", error)) {
        keptFaultSaid_ = false;
        return;
    }
    // Only the first failure since the last good save is logged, with the scores at risk listed
    // like "1200 of a, 90 of b"; otherwise each new score would repeat it.
    if (std::exchange(keptFaultSaid_, true)) return;
    std::string waiting;
    for (const auto& [id, k] : kept_)
        if (k.pending) waiting += (waiting.empty() ? "" : ", ") + std::to_string(*k.pending) + " of " + id;
    scene_.log().general(
        "online: the scores waiting for the server cannot be kept (" + error + "); " +
        (waiting.empty() ? "none waits now" : "lost if the game ends before the server has them: " + waiting));
}

void OnlineLeaderboards::note(const std::string& board, std::int64_t score, const std::string& tag) {
    Kept& k = kept_[board];
    // Missing values count as -1, so a first score of 0 is kept and a negative one is not. With
    // 500 acknowledged and 800 pending, 700 is dropped and 900 takes the place of 800; the older
    // pending score need not be sent, as only the best counts.
    const std::int64_t best = std::max(k.acknowledged.value_or(-1), k.pending.value_or(-1));
    if (score <= best) return;
    k.pending = score;
    k.tag = tag;
    save();
}

// Queues one submission for the next update. `done` gets the server's reply, or one made up here
// when the score is left to a kept run. It may be called from within update.
void OnlineLeaderboards::send(const std::string& board, std::int64_t score, const std::string& tag,
                              std::function<void(const ServerReply&)> done) {
    // Sent between frames: a score made in this frame is in the replay only once the frame is over.
    deferred_.push_back([this, board, score, tag, done = std::move(done)]() mutable {
        json body = {{"score", score}, {"tag", tag}};
        const std::string replay = replays_ ? replays_(score) : std::string();
        // No replay for this score, but kept runs are in use: nothing goes over the network, and
        // the status "with_run" tells the handler so.
        if (replay.empty() && oldestRun_) {
            // The run that reached it is kept whole and goes to the server with its best.
            ServerReply withRun;
            withRun.ok = true;
            withRun.body = {{"status", "with_run"}};
            if (done) done(withRun);
            return;
        }
        // The replay is raw bytes, which JSON text cannot carry as they are.
        if (!replay.empty()) body["replay"] = base64(replay);
        client_.call("POST", "/v1/leaderboards/" + board + "/scores", body, true, std::move(done));
    });
}

// `oldest` gives the next run to send, or none when all are gone; `sent` gets the id of each run
// that is dealt with. Runs count as waiting until `oldest` has been asked and gives none. An empty
// `oldest` turns kept runs off.
void OnlineLeaderboards::setKeptRuns(std::function<std::optional<KeptRun>()> oldest,
                                     std::function<void(const std::string&)> sent) {
    oldestRun_ = std::move(oldest);
    runSent_ = std::move(sent);
    runsWaiting_ = static_cast<bool>(oldestRun_);
}

// Sends one run and, once that is answered, calls itself for the next. Call it only while
// runsWaiting_ is set, as that implies oldestRun_ is there to be called.
void OnlineLeaderboards::sendKeptRun() {
    if (!signedIn_() || runInFlight_) return;
    std::optional<KeptRun> run = oldestRun_();
    if (!run) {
        // This has to come before the loop: while it is set, flush comes straight back here, and
        // the two would call each other without end.
        runsWaiting_ = false;
        for (auto& [id, k] : kept_) flush(id);
        return;
    }
    runInFlight_ = true;
    // No score: the run's best on the way ranks, which a game over in it may have left behind.
    const json body = {{"tag", ""}, {"replay", base64(run->replay)}};
    client_.call(
        "POST", "/v1/leaderboards/" + run->board + "/scores", body, true,
        [this, id = run->id, level = run->level](const ServerReply& reply) {
            runInFlight_ = false;
            // runSent_ is not called in this case, so the run stays the oldest and is tried again
            // after the pause.
            if (sendLater(reply)) {
                client_.noteFault("a kept run could not be sent (" + reply.message + "); it is kept and sent later");
                retryAt_ = now_ + retrySeconds_;
                return;
            }
            if (!reply.ok)
                scene_.log().general("online: the score server refused a kept run of level " + std::to_string(level) +
                                     ": " + reply.message);
            // Called for a refused run as well, or that run would block those behind it. The
            // handler has to take the run out before it returns: the next call asks for the oldest
            // again and would otherwise send the same one.
            if (runSent_) runSent_(id);
            sendKeptRun();
        });
}

// Sends the board's pending score unless one is already on its way. Nothing is lost by calling it
// too often or while signed out: the score just stays pending.
void OnlineLeaderboards::flush(const std::string& board) {
    Kept& k = kept_[board];
    if (runsWaiting_) return sendKeptRun();  // a kept score's run links only after those
    if (!signedIn_() || k.inFlight || !k.pending) return;
    k.inFlight = true;
    // A copy, because a better score may replace k.pending before the answer comes.
    const std::int64_t score = *k.pending;
    send(board, score, k.tag, [this, board, score](const ServerReply& reply) {
        Kept& k = kept_[board];
        k.inFlight = false;
        const bool ranked = reply.ok && jsonText(reply.body, "status") == "ranked";
        // k.pending is left as it is, so update finds the score again after the pause.
        if (sendLater(reply)) {
            client_.noteFault("a score could not be sent (" + reply.message + "); it is kept and sent later");
            retryAt_ = now_ + retrySeconds_;
            return;
        }
        // The score travels with its run, so it stops waiting here but is not acknowledged, and
        // nothing is logged.
        const bool withRun = reply.ok && jsonText(reply.body, "status") == "with_run";
        if (ranked)
            k.acknowledged = std::max(k.acknowledged.value_or(score), score);
        else if (reply.ok && !withRun)
            scene_.log().general("online: the score " + std::to_string(score) + " of " + board +
                                 " is kept by the server but not ranked: " + jsonText(reply.body, "message"));
        else if (!reply.ok)
            scene_.log().general("online: the score server refused the score " + std::to_string(score) + " of " +
                                 board + ": " + reply.message);
        // Only the score that was sent is done with. If 800 was sent and 900 came in meanwhile,
        // 900 stays pending and is sent by the flush below.
        if (k.pending == score) k.pending.reset();
        save();
        if (k.pending) flush(board);  // a better score came meanwhile
    });
}

// The submission without an answer. A score made while signed out is noted too and goes out later;
// one for an unusable id only appears among the requests.
void OnlineLeaderboards::submitScore(const std::string& leaderboardId, std::int64_t score, const std::string& tag) {
    scene_.requests().add("submitScore", {leaderboardId, std::to_string(score), tag});
    if (!usableId(leaderboardId)) return;
    // Noted and saved before it is sent, so the score outlives a game that ends before the answer.
    // A score that is no new best still lets flush send one that is waiting.
    note(leaderboardId, score, tag);
    flush(leaderboardId);
}

// The submission with an answer. It goes out once and is not noted, so after a failure it is up to
// the caller to submit it again.
void OnlineLeaderboards::submitScore(const std::string& leaderboardId, std::int64_t score, const std::string& tag,
                                     std::function<void(SubmissionResult)> done) {
    scene_.requests().add("submitScore", {leaderboardId, std::to_string(score), tag});
    // Moves `done` out of the parameter, so each use has to be followed by a return.
    auto fail = [&](ServiceError e) {
        scene_.answers().post([e, done = std::move(done)] {
            SubmissionResult r;
            r.error = e;
            if (done) done(r);
        });
    };
    if (!signedIn_()) return fail(refusedLocally(status::SignInRequired, "The player is not signed in."));
    if (!usableId(leaderboardId)) return fail(refusedLocally(status::Error, "No leaderboard has this id."));
    send(leaderboardId, score, tag, [this, leaderboardId, score, done](const ServerReply& reply) {
        SubmissionResult r;
        if (reply.ok && jsonText(reply.body, "status") == "ranked") {
            r.succeeded = true;
            r.playerId = jsonText(reply.body, "player_id");
            // The two arrays run in parallel: names[i] is the span that fills spans[i].
            SpanResult* spans[] = {&r.daily, &r.weekly, &r.allTime};
            const char* names[] = {"Daily", "Weekly", "AllTime"};
            for (int i = 0; i < 3; ++i) {
                const json s = jsonObject(jsonObject(reply.body, "spans"), names[i]);
                spans[i]->newBest = jsonBool(s, "new_best");
                spans[i]->rawScore = jsonInt(s, "score");
                spans[i]->scoreTag = jsonText(s, "tag");
                spans[i]->formattedScore = groupDigits(spans[i]->rawScore);
            }
            Kept& k = kept_[leaderboardId];
            k.acknowledged = std::max(k.acknowledged.value_or(score), score);
            // A ranked score settles any pending one that is not higher: 900 clears a waiting 700
            // but leaves 1000 to be sent.
            if (k.pending && *k.pending <= score) k.pending.reset();
            save();
        } else if (reply.ok) {
            // A score left to its kept run ends here too, with the default message, as it has no
            // rank yet.
            r.error = refusedLocally(status::Error,
                                     jsonText(reply.body, "message", "The score was kept but not ranked."));
        } else {
            if (!reply.reachable) client_.noteFault("the score server cannot be reached: " + reply.message);
            r.error = {reply.status, reply.message};
        }
        scene_.answers().post([r = std::move(r), done] {
            if (done) done(r);
        });
    });
}

void OnlineLeaderboards::update(double nowSeconds) {
    // Set before anything is sent, because the handlers count their next try from now_.
    now_ = nowSeconds;
    std::vector<std::function<void()>> due;
    // Swapped out first, since a handler run in the loop may queue another submission. That would
    // grow the vector being walked; this way it waits for the next update.
    due.swap(deferred_);
    for (auto& send : due) send();
    // While signed out retryAt_ is not moved on, so once its time has passed the first update
    // after signing in tries at once.
    if (now_ < retryAt_ || !signedIn_()) return;
    // With a pause of 60 seconds, a try at 100 puts the next one at 160. What flush queues below
    // leaves with the following update.
    retryAt_ = now_ + retrySeconds_;
    if (runsWaiting_) return sendKeptRun();
    for (auto& [id, k] : kept_)
        if (k.pending && !k.inFlight) flush(id);
}

// Makes acknowledged bests pending again, so that flush sends them a second time, along with
// whatever was waiting anyway. The acknowledged value stays, and a pending score is not replaced
// by it. Without a replay source every acknowledged best qualifies.
void OnlineLeaderboards::resubmitBest() {
    for (auto& [id, k] : kept_) {
        // Only a best whose replay is still at hand can be checked again.
        if (k.acknowledged && !k.pending && (!replays_ || !replays_(*k.acknowledged).empty()))
            k.pending = k.acknowledged;
        flush(id);
    }
}

// forceReload is only recorded among the requests: each call that passes the checks asks the
// server.
void OnlineLeaderboards::loadTopScores(const std::string& leaderboardId, const std::string& timeSpan,
                                       const std::string& collection, int maxResults, bool forceReload,
                                       std::function<void(ScorePage)> done) {
    scene_.requests().add("loadTopScores",
                          {leaderboardId, timeSpan, collection, std::to_string(maxResults), bool01(forceReload)});
    auto fail = [&](ServiceError e) {
        scene_.answers().post([e, done = std::move(done)] {
            ScorePage p;
            p.error = e;
            if (done) done(p);
        });
    };
    if (!signedIn_()) return fail(refusedLocally(status::SignInRequired, "The player is not signed in."));
    const bool knownSpan = timeSpan == "Daily" || timeSpan == "Weekly" || timeSpan == "AllTime";
    if (!knownSpan || (collection != "Public" && collection != "Social"))
        return fail(refusedLocally(status::DeveloperError, "Unknown time span or collection."));
    if (!usableId(leaderboardId)) return fail(refusedLocally(status::Error, "No leaderboard has this id."));
    const bool social = collection == "Social";
    const std::string path = "/v1/leaderboards/" + leaderboardId +
                             (social ? "/around?limit=1&span=" + timeSpan
                                     : "/top?span=" + timeSpan +
                                           "&limit=" + std::to_string(std::clamp(maxResults, 1, kMaxPage)));
    client_.call("GET", path, nullptr, true, [this, social, done](const ServerReply& reply) {
        ScorePage page;
        if (!reply.ok || !reply.body.contains("entries") || !reply.body["entries"].is_array()) {
            if (!reply.reachable) client_.noteFault("the score server cannot be reached: " + reply.message);
            // An ok reply without a list of entries is an error too, or it would look like an
            // empty board.
            page.error = reply.ok ? refusedLocally(status::InternalError, "The score server sent an odd page.")
                                  : ServiceError{reply.status, reply.message};
        } else {
            page.succeeded = true;
            page.leaderboardDisplayName = jsonText(jsonObject(reply.body, "leaderboard"), "name");
            for (const json& e : jsonArray(reply.body, "entries")) {
                ScoreEntry s = entryFrom(e);
                if (social) {
                    // The surroundings may hold other players. Their rows are dropped, and the one
                    // left is first of one; a player without a score gets a successful, empty
                    // page.
                    if (!client_.account() || s.scoreHolder != client_.account()->playerId) continue;
                    s.rank = 1;
                    s.displayRank = "1";
                }
                page.entries.push_back(std::move(s));
            }
        }
        scene_.answers().post([page = std::move(page), done] {
            if (done) done(page);
        });
    });
}

void OnlineLeaderboards::loadLeaderboard(const std::string& leaderboardId, bool forceReload,
                                         std::function<void(LeaderboardsResult)> done) {
    scene_.requests().add("loadLeaderboard", {leaderboardId, bool01(forceReload)});
    if (!signedIn_() || !usableId(leaderboardId)) {
        // Being signed out is reported before a bad id when both apply.
        const ServiceError e = signedIn_() ? refusedLocally(status::Error, "No leaderboard has this id.")
                                           : refusedLocally(status::SignInRequired, "The player is not signed in.");
        scene_.answers().post([e, done = std::move(done)] {
            LeaderboardsResult r;
            r.error = e;
            if (done) done(r);
        });
        return;
    }
    client_.call("GET", "/v1/leaderboards/" + leaderboardId, nullptr, true, [this, done](const ServerReply& reply) {
        LeaderboardsResult r;
        if (reply.ok) {
            r.succeeded = true;
            r.leaderboards.push_back(infoFrom(reply.body));
        } else {
            if (!reply.reachable) client_.noteFault("the score server cannot be reached: " + reply.message);
            r.error = {reply.status, reply.message};
        }
        scene_.answers().post([r = std::move(r), done] {
            if (done) done(r);
        });
    });
}

void OnlineLeaderboards::loadAllLeaderboards(bool forceReload, std::function<void(LeaderboardsResult)> done) {
    scene_.requests().add("loadAllLeaderboards", {bool01(forceReload)});
    if (!signedIn_()) {
        scene_.answers().post([done = std::move(done)] {
            LeaderboardsResult r;
            r.error = refusedLocally(status::SignInRequired, "The player is not signed in.");
            if (done) done(r);
        });
        return;
    }
    client_.call("GET", "/v1/leaderboards", nullptr, true, [this, done](const ServerReply& reply) {
        LeaderboardsResult r;
        // The list itself is checked, so a reply without one is not taken for a server with no
        // boards.
        if (reply.ok && reply.body.contains("leaderboards") && reply.body["leaderboards"].is_array()) {
            r.succeeded = true;
            for (const json& b : jsonArray(reply.body, "leaderboards")) r.leaderboards.push_back(infoFrom(b));
        } else {
            if (!reply.reachable) client_.noteFault("the score server cannot be reached: " + reply.message);
            r.error = reply.ok ? refusedLocally(status::InternalError, "The score server sent an odd list.")
                               : ServiceError{reply.status, reply.message};
        }
        scene_.answers().post([r = std::move(r), done] {
            if (done) done(r);
        });
    });
}

// Fetches the list of boards, then the top rows of one board after another, and builds the screen
// when the last has answered or the server cannot be reached. Apart from being signed out,
// failures still open a screen, with older boards or none and a notice.
void OnlineLeaderboards::showAllLeaderboards(std::function<void(ScreenResult)> opened, std::function<void()> closed) {
    scene_.requests().add("showAllLeaderboards", {});
    if (!signedIn_()) {
        scene_.answers().post([opened = std::move(opened)] {
            ScreenResult r;
            r.error = refusedLocally(status::SignInRequired, "The player is not signed in.");
            if (opened) opened(r);
        });
        return;
    }
    // The list with the player's own ranks, then each board's top rows; then the screen.
    struct Pending {
        // What the chained requests share: the boards listed, the pages made from them so far, and
        // the index of the next board to ask for.
        std::vector<ScreenBoard> pages;
        std::vector<json> boards;
        std::size_t next = 0;
        bool offline = false;
    };
    auto state = std::make_shared<Pending>();
    auto show = std::make_shared<std::function<void()>>();
    *show = [this, state, opened, closed] {
        scene_.answers().post([this, pages = state->pages, offline = state->offline, opened, closed]() mutable {
            // On the game's thread, as every screen is: the boards last fetched are kept for an outage.
            std::string notice;
            if (!offline) {
                lastPages_ = pages;
            } else if (!lastPages_.empty()) {
                // Pages fetched before the server went away are given up for the last complete
                // set, so the screen does not mix old and new.
                pages = lastPages_;
                notice =
                    "Not current: the score server cannot be reached. These are the scores last fetched; "
                    "yours are kept and sent when it answers.";
            } else {
                pages.clear();
                notice =
                    "The score server cannot be reached, and no board was fetched yet. Scores are kept and "
                    "sent when it answers.";
            }
            // Reported as opened even without the server, since a screen does come up.
            if (opened) opened(ScreenResult{true, {}});
            // The close handler needs the screen, which exists only once the builder has returned;
            // both share this slot, filled by the assignment.
            auto slot = std::make_shared<ObjectRef>();
            *slot = buildLeaderboardScreen(
                scene_, pages,
                [this, slot, closed] {
                    Object* screen = slot->get();
                    // A second press on close finds the screen gone or going, and `closed` is not
                    // posted twice.
                    if (!screen || screen->removing()) return;
                    screen->remove();
                    std::erase(screens_, *slot);
                    scene_.answers().post([closed] {
                        if (closed) closed();
                    });
                },
                notice, true);
            screens_.push_back(*slot);
        });
    };
    auto nextBoard = std::make_shared<std::function<void()>>();
    // The handler of each page holds the chain; the chain only points back at itself weakly.
    *nextBoard = [this, state, show, self = std::weak_ptr<std::function<void()>>(nextBoard)] {
        // Also reached at once when the server lists no boards; the screen then has no pages.
        if (state->next == state->boards.size()) return (*show)();
        // Made strong again here and passed to the reply handler, which alone keeps the chain
        // alive while a request is out.
        auto nextBoard = self.lock();
        const json b = state->boards[state->next++];
        const std::string id = jsonText(b, "id");
        client_.call("GET", "/v1/leaderboards/" + id + "/top?span=AllTime&limit=" + std::to_string(kScreenRows),
                     nullptr, false, [this, state, show, nextBoard, b](const ServerReply& reply) {
                         if (!reply.ok) {
                             state->offline = !reply.reachable;
                             if (!reply.reachable)
                                 client_.noteFault("the score server cannot be reached: " + reply.message);
                             // Only an unreachable server ends the chain. A board the server
                             // answers with an error still gets its page, and the next one is
                             // asked for.
                             if (state->offline) return (*show)();
                         }
                         ScreenBoard page{jsonText(b, "name"), {}};
                         const std::string me = client_.account() ? client_.account()->playerId : "";
                         bool mineShown = false;
                         for (const json& e : jsonArray(reply.body, "entries")) {
                             const ScoreEntry s = entryFrom(e);
                             const bool mine = s.scoreHolder == me;
                             mineShown = mineShown || mine;
                             // Rank 5 with 90 points reads as "5.  Name   90"; the flag marks the
                             // player's own row.
                             page.rows.push_back({groupDigits(s.rank) + ".  " + s.scoreHolderDisplayName + "   " +
                                                      groupDigits(s.rawScore),
                                                  mine});
                         }
                         // The player's own entry came with the list of boards, so no further
                         // request is needed.
                         const json own = jsonObject(jsonObject(jsonObject(b, "spans"), "AllTime"), "player");
                         // A player at rank 57 is not among the top rows and gets a row of their
                         // own below them; one already shown is not repeated.
                         if (!mineShown && !own.empty()) {
                             const ScoreEntry s = entryFrom(own);
                             page.rows.push_back({groupDigits(s.rank) + ".  " + s.scoreHolderDisplayName + "   " +
                                                      groupDigits(s.rawScore),
                                                  true});
                         }
                         state->pages.push_back(std::move(page));
                         (*nextBoard)();
                     });
    };
    client_.call("GET", "/v1/leaderboards", nullptr, true, [this, state, show, nextBoard](const ServerReply& reply) {
        if (!reply.ok) {
            // Set for any failure of the list, even one the server answered, since without it
            // there are no boards to show.
            state->offline = true;
            if (!reply.reachable) client_.noteFault("the score server cannot be reached: " + reply.message);
            return (*show)();
        }
        for (const json& b : jsonArray(reply.body, "leaderboards")) state->boards.push_back(b);
        (*nextBoard)();
    });
}

// Only the close handler takes a screen out of screens_, so references to screens removed in
// another way are passed over here.
std::size_t OnlineLeaderboards::screensOpen() const {
    std::size_t n = 0;
    for (const ObjectRef& s : screens_)
        if (s && !s->removing()) ++n;
    return n;
}

}  // namespace salvo
