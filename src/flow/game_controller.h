#pragma once
// The game controller: starts, resumes and ends games, spawns columns, advances the level and the
// board, keeps the level, ball count and best level, and runs the boosters and the menu actions.
#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

class GameOverCollider;

/// The game controller.
class create : public Behaviour {
public:
    const Template* G4 = nullptr;               ///< numbered block, column slots 1 to 7
    std::vector<const Template*> G3567;         ///< alternative pieces, never selected
    std::vector<const Template*> RR3;           ///< alternative pieces, never selected
    const Template* GAdd = nullptr;             ///< extra-ball pickup, column slot 0
    ObjectRef addY;                             ///< the sweep sensor (tag "addY")
    int I = 0;                                  ///< column request: 1 asks for a new column
    int YI = 0;                                 ///< board-advance stage: 0 none, 1 waiting, 2 sweep
    std::vector<int> X2 = std::vector<int>(9);  ///< rows (1 to 11) of the current column's slots
    int R = 0;                                  ///< rows drawn for the current column
    float ttime = 0;                            ///< game time since the current column was spawned
    int LV = 0;                                 ///< current level, also the score
    ObjectRef Button1;                          ///< the aim pad
    ObjectRef Button2;                          ///< the move pad
    ObjectRef ball;                             ///< first "ball" object at the last frame step
    ObjectRef ballx2;                           ///< first "ballx2" object at the last frame step
    ObjectRef gun;                              ///< the launcher's object (Gun)
    int Balls = 0;                              ///< the player's ball count, at most 100
    bool Batkx2 = false;                        ///< x2 attack booster taken for the next volley
    ObjectRef Tatkx2;                           ///< x2 attack cooldown label
    int Batkx2CD = 0;                           ///< level from which x2 attack can be taken again
    ObjectRef Buttonx2;                         ///< ball-doubling booster's button
    int atkx2TimesOfUse = 0;                    ///< x2 attack uses that showed a video this game
    bool Bsx2 = false;                          ///< ball-doubling booster taken for the next volley
    ObjectRef Tsx2;                             ///< ball-doubling cooldown label
    int Bsx2CD = 0;                             ///< level from which ball doubling can be taken again
    ObjectRef Buttonatkx2;                      ///< x2 attack booster's button
    int x2TimesOfUse = 0;                       ///< ball-doubling uses that showed a video this game
    ObjectRef Score;                            ///< level label
    ObjectRef ScoreTop;                         ///< best-level label
    ObjectRef Score3L;                          ///< level label of the game-over screen
    ObjectRef ScoreTop3L;                       ///< best-level label of the game-over screen
    ObjectRef G1L;                              ///< in-game screen
    ObjectRef G2L;                              ///< pause screen
    ObjectRef G3L;                              ///< game-over screen
    ObjectRef GGameOverCollider;                ///< the game-over sensor (GameOverCollider)
    ObjectRef G4L;                              ///< title screen
    ObjectRef G6L;                              ///< the splash, until it gives way to the title
    bool GamePlay = false;                      ///< a game is being played
    ObjectRef G5L;                              ///< size screen
    ObjectRef ScoreTop5L;                       ///< best-level label of the size screen
    float timeSpeed = 1;                        ///< time scale: 1 normal, 0 paused, 3 boosted
    std::string leaderboard;                    ///< leaderboard id; the deployment's when left empty
    ObjectRef BackG;                            ///< the recall button
    float showBackG = 0;                        ///< recall-button timer
    int 紀錄存在 = 0;                           ///< 1 when the last record test found a saved board
    const Template* SaveOpenG = nullptr;        ///< the restorer
    float Addytrue = 0;                         ///< aim hold-off timer
    const Template* Bgmopen2L = nullptr;        ///< sound object of the pause screen

    const char* typeName() const override { return "create"; }
    /// Takes the deployment's leaderboard id when the scene left `leaderboard` empty.
    void wake() override;
    /// First-run defaults, then resumes a saved board at once when there is one.
    void start() override;
    /// Aim hold-off, ball cap, time scale; while playing: game over, level advance, column spawn,
    /// board advance and boosters; then the level labels.
    void frame() override;
    void fields(FieldVisitor& v) override;

    /// The splash or the title covers the game: it is out of the player's sight, and not theirs to pause.
    bool covered() const;
    /// Starts a new game, or resumes the saved one (title screen's play control).
    void Play4L();
    /// Ends the game: the saved board is cleared for good.
    void GameOver();
    /// Record test: sets 紀錄存在 from the cells x 0..40.
    void 是否擁有紀錄();
    /// Clears the saved board's cells, x -40..40.
    void Del紀錄();

    // Boosters.
    /// Cooldown labels and booster buttons, every frame step of a game.
    void Xx2();
    void atkx2();
    void sx2();
    /// Toggles between normal and triple speed; a pause stays a pause.
    void Timex3();
    void BSize();

    // Menu actions.
    void Stop();
    void Play();
    void Play3L();
    void Continue3L();
    void Home3L();
    void Quit3L();
    void Home5L();
    void Show顯示廣告();
    void Del場景球();
    void Del場景球解除();

private:
    /// Best level and the level labels.
    void newscore();
    void spawnColumn();
    /// A fresh board-advance stage for a game that starts.
    void resetStage();
    void submitTopScore();
    void setGameOver(bool on);
    /// What a game that starts anew begins with: level 1, one ball, no boosters, a column asked for.
    void resetToNewGame();
    /// Ends a held board advance before a clearing that ends the game, so that clearing is never held.
    void settleAdvance();
    /// Leaving a game during an advance: the board the player saw is kept, its new column and level with
    /// it. Before the sweep that board is saved at once; once the sweep's sensor is out, the advance
    /// is kept when the pieces have written their new cells, and before that the board before it stays.
    void leaveAdvance();
    /// Saves the board as the sweep would, for a game left between its new column and the sweep.
    void sweepNow();
    /// Every piece the sweep meets has written its new cell.
    bool sweepWritten() const;
    void takeBooster(bool& flag, int& timesOfUse, int& cooldown, const ObjectRef& button);
    /// The home and quit actions' screens: the title alone.
    void showTitleOnly();
    int advanceLV_ = 0;   // level of the board that the running advance saves
    long sweepStep_ = 0;  // physics steps run when the sweep's sensor was shown
    // The level and best labels' texts, and the level and best they were made for.
    std::string levelText_, topText_;
    int textLV_ = 0;
    float textTop_ = 0;
    bool scoreTexts_ = false;
};

/// The game-over flag as every piece reads it: through the controller's reference to the sensor.
bool gameIsOver(const ObjectRef& controller);

/// The game-over flag as a piece sees it through the controller's handle, asked by every block at
/// every frame. The controller's and its sensor's behaviours are looked up once and kept for as long as
/// the same live objects are behind the handles.
class GameOverWatch {
public:
    bool over(const ObjectRef& controller) {
        // Nearly always the same live controller and sensor as last time: read here, in the piece's step.
        if (ctl_ && controller_.sameHandle(controller) && controller.get()) {
            if (!ctl_->GGameOverCollider.get()) return false;
            if (flag_ && sensor_.sameHandle(ctl_->GGameOverCollider)) return *flag_;
        }
        return lookUp(controller);
    }

private:
    bool lookUp(const ObjectRef& controller);

    ObjectRef controller_, sensor_;
    const create* ctl_ = nullptr;
    const bool* flag_ = nullptr;  // the sensor's game-over flag
};

}  // namespace salvo
