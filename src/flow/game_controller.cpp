#include "flow/game_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "board/store_layout.h"
#include "flow/behaviour_of.h"
#include "flow/game_over_collider.h"
#include "launcher/gun.h"
#include "platform/ads.h"
#include "platform/leaderboard.h"
#include "platform/scene.h"
#include "platform/signin.h"
#include "services/sign_in_flow.h"

namespace salvo {

namespace {

constexpr int kBallCap = 100;
// The best level is also kept as a 32-bit real ("TopScore"), exact up to 2^24: a bound no game
// reaches, and far from where the level's arithmetic would overflow.
constexpr int kMaxLevel = 1 << 24;
constexpr float kColumnX = 48;
constexpr float kSweepAt = 0.5f;
constexpr float kAdvanceEnd = 1.0f;
constexpr float kAimHoldOff = 0.6f;
constexpr float kRecallAfter = 1.0f;
constexpr int kSlots = 9;

void show(const ObjectRef& o, bool on) {
    if (Object* p = o.get()) p->setActive(on);
}

void setText(const ObjectRef& o, const std::string& text) {
    if (Object* p = o.get())
        if (TextLabel* t = p->text()) t->text = text;
}

void setEnabled(const ObjectRef& o, bool on) {
    if (Object* p = o.get())
        if (Button* b = p->button()) b->enabled = on;
}

}  // namespace

void create::wake() {
    if (leaderboard.empty()) leaderboard = scene().settings().getString("leaderboard.game");
    if (leaderboard.empty())
        scene().log().general("settings name no leaderboard (leaderboard.game): best levels are submitted to none");
}

void create::start() {
    Store& store = scene().store();
    timeSpeed = 1.0f;
    scene().time().timeScale = 1.0f;
    GamePlay = false;
    keys::Size.writeDefault(store, keys::kControllerFirstSize);
    keys::Back.write(store, keys::kBackPlaying);
    keys::Continue.writeDefault(store);
    keys::skin(keys::kAlwaysUnlockedSkin).write(store, keys::kSkinUnlocked);
    是否擁有紀錄();
    if (紀錄存在 == 1) Play4L();
}

// Not under the splash, whose game-time clock a pause would stop for good (a resumed game plays under
// it), nor under the title, which is where the player comes back to the game anyway.
bool create::covered() const { return G6L || (G4L && G4L->activeSelf()); }

void create::Play4L() {
    if (GamePlay) {
        // The title screen's play control can only mean "back to the game" while one is running.
        show(G4L, false);
        return;
    }
    Store& store = scene().store();
    resetStage();
    Del場景球解除();
    是否擁有紀錄();
    GamePlay = true;
    show(G1L, true);
    Batkx2CD = Bsx2CD = x2TimesOfUse = atkx2TimesOfUse = 0;
    LV = 1;
    timeSpeed = 1.0f;
    Gun* g = behaviourOf<Gun>(gun);
    if (紀錄存在 != 0) {
        if (g) {
            g->NexLv = keys::LV.read(store);
            g->NexLvfa = keys::LV.read(store);
        }
        keys::LV.writeDefault(store);
        LV = keys::LV.read(store);
        keys::Balls.writeDefault(store);
        Balls = keys::Balls.read(store);
        // Only a hand-edited store holds these; a game at level 0 or with no ball could not go on.
        if (LV < 1 || LV > kMaxLevel) {
            scene().log().general("create: the saved level " + std::to_string(LV) +
                                  " is out of range; resuming at level " +
                                  std::to_string(std::clamp(LV, 1, kMaxLevel)));
            LV = std::clamp(LV, 1, kMaxLevel);
            if (g) g->NexLv = g->NexLvfa = LV;
        }
        if (Balls < 1 || Balls > kBallCap) {
            scene().log().general("create: the saved ball count " + std::to_string(Balls) +
                                  " is out of range; resuming with " + std::to_string(std::clamp(Balls, 1, kBallCap)));
            Balls = std::clamp(Balls, 1, kBallCap);
        }
    } else {
        resetToNewGame();
        // A new game earns its own continue.
        keys::Continue.write(store, 0.0f);
    }
    setGameOver(false);
    show(G4L, false);
    if (SaveOpenG) scene().spawn(SaveOpenG, {0, 0, 0}, object().rotation());
}

void create::frame() {
    Store& store = scene().store();
    Time& time = scene().time();
    const float dt = time.deltaTime;

    // Out of the player's sight the game waits on the pause screen, as after the pause button.
    if (scene().input().sightLost() && GamePlay && !covered() && !(G2L && G2L->activeSelf())) Stop();

    if (addY && addY->activeSelf())
        Addytrue = kAimHoldOff;
    else if (!timerRunOut(Addytrue) && !ball && !ballx2)
        Addytrue -= dt;

    if (Balls > kBallCap) Balls = kBallCap;

    time.targetFrameRate = 60;
    time.timeScale = timeSpeed;

    if (GamePlay) {
        // The game-over frame still finishes this whole block: a due advance or sweep still happens.
        if (gameOverFlag(GGameOverCollider)) GameOver();

        ball = scene().findWithTag("ball");
        ballx2 = scene().findWithTag("ballx2");
        Gun* g = behaviourOf<Gun>(gun);

        if (!ball && !ballx2) {
            if (timerRunOut(Addytrue)) {
                show(Button1, true);
                show(Button2, true);
            }
            // A recall lasts while its balls do, whatever fired them (a lone T ball too), so the
            // next volley starts free; "Back" 2 belongs to a game being left and stays.
            if (!g || g->Balls == 0) {
                if (keys::Back.read(store) == keys::kBackRecall) keys::Back.write(store, keys::kBackPlaying);
                show(BackG, false);
                showBackG = 0;
            }
            if (g && g->NexLv > LV) {
                timeSpeed = 1.0f;
                I = 1;
                Batkx2 = false;
                LV = g->NexLv;
                Bsx2 = false;
                // The column that would clear "Back" may wait for a running advance; the next
                // volley must not start with its balls still recalled.
                keys::Back.write(store, keys::kBackPlaying);
                if (signedIn(scene())) submitTopScore();
            }
        } else {
            show(Button1, false);
            show(Button2, false);
            if (keys::Back.read(store) == keys::kBackPlaying) {
                showBackG += dt;
                if (timerReached(showBackG, kRecallAfter) && g && g->Balls == 0) show(BackG, true);
            }
            // The recall is for a volley that has fired its last ball.
            if (g && g->Balls > 0) show(BackG, false);
        }

        // A column requested during an advance waits for it to end, so two never overlap.
        if (I > 0 && YI <= 0) {
            spawnColumn();
            I = 0;
        }

        if (YI >= 1) {
            show(BackG, false);
            showBackG = 0;
            ttime += dt;
            if (timerReached(ttime, kSweepAt)) {
                if (YI == 1) {
                    // The clearing, the pieces' writes and "LV"/"Balls" reach the file together.
                    // A game that ended in this frame is not held: it must never resume.
                    if (GamePlay) store.beginGroup(isSavedGameKey);
                    Del紀錄();
                    YI = 2;
                    advanceLV_ = LV;
                    sweepStep_ = scene().physicsSteps();
                }
                show(addY, true);
                // The level saved with the board is the one its new column came with: a level advance
                // that comes during the sweep belongs to the next board, whose column still waits.
                keys::LV.write(store, advanceLV_);
                keys::Balls.write(store, Balls);
            }
            // The pieces write their cells when the sensor meets them, in a physics step after the one
            // it was shown in: a long frame reaches the end of the advance before that step has run.
            if (timerReached(ttime, kAdvanceEnd) && sweepWritten()) {
                YI = 0;
                if (store.groupOpen()) store.commitGroup();
            }
        } else {
            show(addY, false);
        }

        Xx2();
    }

    newscore();
}

bool create::sweepWritten() const {
    // The sensor's overlaps are delivered in the physics step they happen in, before any handler can
    // leave the game: one step run since it was shown means every piece it meets has written its cell.
    return scene().physicsSteps() > sweepStep_;
}

void create::newscore() {
    Store& store = scene().store();
    keys::TopScore.writeDefault(store);
    float top = keys::TopScore.read(store);
    if (std::isnan(top)) {
        // Only a hand edit leaves no number here; no level compares with it, so it would stay for ever.
        scene().log().general("store: \"TopScore\" holds no number; the best level starts again from this level");
        keys::TopScore.write(store, static_cast<float>(LV));
        top = static_cast<float>(LV);
    }
    if (static_cast<float>(LV) >= top) {
        keys::TopScore.write(store, static_cast<float>(LV));
        top = static_cast<float>(LV);
    }
    // Runs every frame; the texts change only with the level or the best.
    if (!scoreTexts_ || LV != textLV_) levelText_ = std::to_string(LV);
    // Compared bit for bit: a -0 or a NaN read from the store is shown as itself.
    auto bits = [](float f) {
        std::uint32_t u = 0;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    if (!scoreTexts_ || bits(top) != bits(textTop_)) topText_ = "TOP:" + shortestReal(top);
    scoreTexts_ = true;
    textLV_ = LV;
    textTop_ = top;
    setText(Score, levelText_);
    setText(Score3L, levelText_);
    setText(ScoreTop, topText_);
    setText(ScoreTop3L, topText_);
    setText(ScoreTop5L, topText_);
}

void create::GameOver() {
    settleAdvance();
    Del紀錄();
    GamePlay = false;
    show(G1L, false);
    show(G3L, true);
    if (signedIn(scene())) submitTopScore();
}

void create::是否擁有紀錄() {
    Store& store = scene().store();
    紀錄存在 = 0;
    for (int x = 0; x <= 40; x += 4) {
        for (int y = -20; y <= 20; y += 4) {
            const std::string key = cellKey(x, y);
            if (!store.hasKey(key)) store.setInt(key, 0);
            if (store.getInt(key) != 0) 紀錄存在 = 1;
        }
    }
}

// Covers every column the restorer rebuilds, so a piece that ended a game past x = 0 is not
// rebuilt inside the game-over sensor at every later start.
void create::Del紀錄() {
    // Cleared at every advance: the keys are made once.
    static const std::vector<std::string> cells = [] {
        std::vector<std::string> keys;
        for (int x = -40; x <= 40; x += 4)
            for (int y = -20; y <= 20; y += 4) keys.push_back(cellKey(x, y));
        return keys;
    }();
    Store& store = scene().store();
    for (const std::string& key : cells) store.setInt(key, 0);
}

void create::spawnColumn() {
    // The sensor of the last advance may still be shown; new pieces must not meet it.
    show(addY, false);
    keys::Back.write(scene().store(), keys::kBackPlaying);
    YI = 1;
    ttime = 0;
    if (X2.size() < kSlots) X2.resize(kSlots, 0);
    for (int j = 1; j <= 7; ++j) X2[j] = 0;
    Random& random = scene().random();
    R = random.range(7, 10);
    for (int k = 0; k < R; ++k) {
        int v;
        do {
            v = random.range(1, 12);
        } while (std::find(X2.begin(), X2.begin() + k, v) != X2.begin() + k);
        X2[k] = v;
    }
    for (int j = 0; j <= 7; ++j) {
        if (X2[j] == 0) continue;
        const Template* t = j == 0 ? GAdd : G4;
        if (!t) continue;
        scene().spawn(t, {kColumnX, 4.0f * static_cast<float>(X2[j]) - 24.0f, 0}, {0, 0, 0});
    }
}

void create::resetStage() {
    Store& store = scene().store();
    // An advance can only be open here if its game was left half-way: keep the board before it.
    if (store.groupOpen()) store.dropGroup();
    // A column the left game was still waiting for belongs to it: a resumed board gets none.
    I = 0;
    YI = 0;
    ttime = 0;
    showBackG = 0;
    show(addY, false);
    show(BackG, false);
}

void create::settleAdvance() {
    Store& store = scene().store();
    if (store.groupOpen()) store.commitGroup();
}

void create::leaveAdvance() {
    Store& store = scene().store();
    if (!store.groupOpen()) {
        // A lost game is never saved again, whatever its advance was doing; and with a level's column
        // still waiting the level shown is ahead of the board, which then stays as it was saved.
        if (YI == 1 && I == 0 && GamePlay && !gameOverFlag(GGameOverCollider)) sweepNow();
        return;
    }
    // The player saw the board move: once every piece has written its new cell, that board (with the
    // "LV" and "Balls" written beside it) is the one to come back to. Before that, the board of the
    // advance before stays, in memory too. Either way the sensor goes, so no piece still meeting it
    // records itself afterwards.
    if (sweepWritten())
        store.commitGroup();
    else
        store.dropGroup();
    show(addY, false);
}

void create::sweepNow() {
    Object* sensor = addY.get();
    if (!sensor) return;
    // Every piece on the board lies inside the sweep's sensor: each records itself as the sensor's
    // overlap makes it, with the level and ball count beside it, all reaching the file together.
    Store& store = scene().store();
    store.beginGroup(isSavedGameKey);
    Del紀錄();
    for (Object* o : scene().objects()) {
        if (o == sensor || o->removing() || !o->body() || !o->activeInHierarchy()) continue;
        for (const auto& b : o->behaviours()) b->overlap(*sensor);
    }
    keys::LV.write(store, LV);
    keys::Balls.write(store, Balls);
    store.commitGroup();
    YI = 0;
}

void create::submitTopScore() {
    LeaderboardService* boards = scene().services().leaderboards;
    if (!boards || leaderboard.empty()) return;
    const std::int64_t top = truncateToInt(keys::TopScore.read(scene().store()));
    boards->submitScore(leaderboard, top, "");
}

void create::resetToNewGame() {
    Batkx2CD = Bsx2CD = x2TimesOfUse = atkx2TimesOfUse = 0;
    LV = 1;
    Balls = 1;
    I = 1;
    timeSpeed = 1.0f;
    if (Gun* g = behaviourOf<Gun>(gun)) g->NexLv = g->NexLvfa = 1;
}

bool gameIsOver(const ObjectRef& controller) {
    const create* ctl = behaviourOf<create>(controller);
    return ctl && gameOverFlag(ctl->GGameOverCollider);
}

void create::setGameOver(bool on) {
    if (auto* sensor = behaviourOf<GameOverCollider>(GGameOverCollider)) sensor->gameoverB = on;
}

// --- Boosters ------------------------------------------------------------------------------

void create::Xx2() {
    setText(Tatkx2, Batkx2CD > LV ? std::to_string(Batkx2CD - LV) : std::string());
    setText(Tsx2, Bsx2CD > LV ? std::to_string(Bsx2CD - LV) : std::string());
    if (!Batkx2) setEnabled(Buttonatkx2, Batkx2CD <= LV);
    if (!Bsx2) setEnabled(Buttonx2, Bsx2CD <= LV);
}

void create::takeBooster(bool& flag, int& timesOfUse, int& cooldown, const ObjectRef& button) {
    RewardedVideoService* videos = scene().services().videos;
    if (!videos || !videos->isReady("video")) return;
    if (ball || ballx2) return;
    flag = true;
    // Only the first four uses of a game are paid for with a video.
    if (timesOfUse <= 3) {
        videos->show("video");
        ++timesOfUse;
    }
    cooldown = LV + 10 - timesOfUse;
    setEnabled(button, false);
}

void create::atkx2() { takeBooster(Batkx2, atkx2TimesOfUse, Batkx2CD, Buttonatkx2); }

void create::sx2() { takeBooster(Bsx2, x2TimesOfUse, Bsx2CD, Buttonx2); }

void create::Timex3() {
    if (timeSpeed == 3.0f)
        timeSpeed = 1.0f;
    else if (timeSpeed == 1.0f)
        timeSpeed = 3.0f;
}

void create::BSize() { show(G5L, true); }

// --- Screens and menu actions --------------------------------------------------------------

void create::Show顯示廣告() {
    if (RewardedVideoService* videos = scene().services().videos) videos->show("rewardedVideo");
}

void create::Del場景球() {
    if (Gun* g = behaviourOf<Gun>(gun)) g->Balls = 0;
    keys::Back.write(scene().store(), keys::kBackRemove);
}

void create::Del場景球解除() { keys::Back.write(scene().store(), keys::kBackPlaying); }

void create::Stop() {
    if (Bgmopen2L) scene().spawn(Bgmopen2L, object().position() + Vec3{0, 0, -1}, {0, 0, 0});
    show(G2L, true);
    timeSpeed = 0.0f;
}

void create::Play() {
    show(G2L, false);
    timeSpeed = 1.0f;
}

void create::Play3L() {
    Store& store = scene().store();
    keys::Continue.write(store, 0.0f);
    Show顯示廣告();
    settleAdvance();
    Del紀錄();
    resetStage();
    GamePlay = true;
    show(G1L, true);
    resetToNewGame();
    setGameOver(false);
    show(G3L, false);
}

void create::Continue3L() {
    keys::Continue.write(scene().store(), 1.0f);
    Show顯示廣告();
    resetStage();
    GamePlay = true;
    show(G1L, true);
    timeSpeed = 1.0f;
    I = 1;
    setGameOver(false);
    show(G3L, false);
}

void create::showTitleOnly() {
    show(G1L, false);
    show(G2L, false);
    show(G3L, false);
    show(G4L, true);
    show(G5L, false);
}

void create::Home3L() {
    leaveAdvance();
    keys::Continue.write(scene().store(), 0.0f);
    Show顯示廣告();
    Del場景球();
    setGameOver(true);
    GamePlay = false;
    showTitleOnly();
    timeSpeed = 1.0f;
}

void create::Quit3L() {
    Store& store = scene().store();
    keys::Continue.write(store, 0.0f);
    Show顯示廣告();
    Del場景球();
    settleAdvance();
    Del紀錄();
    keys::Back.write(store, keys::kBackRemove);
    setGameOver(true);
    GamePlay = false;
    showTitleOnly();
    resetToNewGame();
}

void create::Home5L() {
    leaveAdvance();
    Del場景球();
    setGameOver(true);
    GamePlay = false;
    showTitleOnly();
    timeSpeed = 1.0f;
}

void create::fields(FieldVisitor& v) {
    v.field("G4", G4);
    v.field("G3567", G3567);
    v.field("RR3", RR3);
    v.field("GAdd", GAdd);
    v.field("addY", addY);
    v.field("I", I);
    v.field("YI", YI);
    v.field("X2", X2);
    v.field("R", R);
    v.field("ttime", ttime);
    v.field("LV", LV);
    v.field("Button1", Button1);
    v.field("Button2", Button2);
    v.field("ball", ball);
    v.field("ballx2", ballx2);
    v.field("gun", gun);
    v.field("Balls", Balls);
    v.field("Batkx2", Batkx2);
    v.field("Tatkx2", Tatkx2);
    v.field("Batkx2CD", Batkx2CD);
    v.field("Buttonx2", Buttonx2);
    v.field("atkx2TimesOfUse", atkx2TimesOfUse);
    v.field("Bsx2", Bsx2);
    v.field("Tsx2", Tsx2);
    v.field("Bsx2CD", Bsx2CD);
    v.field("Buttonatkx2", Buttonatkx2);
    v.field("x2TimesOfUse", x2TimesOfUse);
    v.field("Score", Score);
    v.field("ScoreTop", ScoreTop);
    v.field("Score3L", Score3L);
    v.field("ScoreTop3L", ScoreTop3L);
    v.field("G1L", G1L);
    v.field("G2L", G2L);
    v.field("G3L", G3L);
    v.field("GGameOverCollider", GGameOverCollider);
    v.field("G4L", G4L);
    v.field("G6L", G6L);
    v.field("GamePlay", GamePlay);
    v.field("G5L", G5L);
    v.field("ScoreTop5L", ScoreTop5L);
    v.field("timeSpeed", timeSpeed);
    v.field("leaderboard", leaderboard);
    v.field("BackG", BackG);
    v.field("showBackG", showBackG);
    v.field("紀錄存在", 紀錄存在);
    v.field("SaveOpenG", SaveOpenG);
    v.field("Addytrue", Addytrue);
    v.field("Bgmopen2L", Bgmopen2L);
}

bool GameOverWatch::lookUp(const ObjectRef& controller) {
    Object* c = controller.get();
    if (!c) return false;
    // The same handle to a live object reaches the same object, whose behaviours stay.
    if (!controller_.sameHandle(controller) || !ctl_) {
        ctl_ = c->get<create>();
        controller_ = controller;
        sensor_ = nullptr;
    }
    if (!ctl_) return false;
    Object* g = ctl_->GGameOverCollider.get();
    if (!g) return false;
    if (!sensor_.sameHandle(ctl_->GGameOverCollider) || !flag_) {
        const GameOverCollider* sensor = g->get<GameOverCollider>();
        flag_ = sensor ? &sensor->gameoverB : nullptr;
        sensor_ = ctl_->GGameOverCollider;
    }
    return flag_ && *flag_;
}

}  // namespace salvo
