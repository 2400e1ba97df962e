#pragma once
// A test panel of seven buttons that exercises the leaderboard service with fixed test values
// and writes every answer to the service log.
#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/leaderboard.h"

namespace salvo {

/// The leaderboard test panel.
class LeaderboardPanel : public Behaviour {
public:
    std::string leaderboardsId;      ///< the panel leaderboard id; from the settings unless the scene sets it
    ObjectRef m_nativeUI;            ///< opens the leaderboard screen (required)
    ObjectRef m_nativeUI2;           ///< the same (optional)
    ObjectRef m_loadLeaberboards;    ///< loads the metadata of all leaderboards (required)
    ObjectRef m_loadOneLeaberboard;  ///< loads the metadata of the panel's leaderboard (required)
    ObjectRef m_sbmit;               ///< submits 29 with a result (required)
    ObjectRef m_sbmitNoCB;           ///< submits 30 without a result (required)
    ObjectRef m_loadScores;          ///< loads the top scores (required)

    const char* typeName() const override { return "LeaderboardPanel"; }
    void wake() override;
    /// Wires the buttons.
    void start() override;
    void fields(FieldVisitor& v) override;

    /// Lists leaderboards and their variants in the service log.
    void PrintLeaderboardsInfo(const std::vector<LeaderboardInfo>& leaderboards);

private:
    void loadScores();
    void submitNoResult();
    void submit();
    void openScreen();
    void loadOne();
    void loadAll();
};

}  // namespace salvo
