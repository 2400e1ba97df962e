#include "scene/scenes.h"

namespace salvo {

// Placeholder ids of the deployment: nothing here is a real account, unit or key. The panels'
// leaderboard is a test board of its own: their test scores (29, 30) never reach the board of best
// levels that the sign-in synchronisation reads back.
const char* defaultSettingsJson() {
    return R"json({
  "leaderboard": {
    "game": "CgkIsalvo0000EAIQAQ",
    "panel": "CgkIsalvo0000EAIQAg"
  },
  "signin": {
    "server_client_id": "000000000000-salvo.apps.googleusercontent.com",
    "offline": {
      "display_name": "Player",
      "player_id": "offline-player-1",
      "title": "Rookie",
      "signed_in_at_start": false,
      "availability": 0,
      "resolution_succeeds": true
    }
  },
  "ads": {
    "banner_unit": "ca-app-pub-0000000000000000/0000000000",
    "banner_position": "top",
    "controller": {
      "app_id": "ca-app-pub-0000000000000000~0000000000",
      "banner_unit_id": "ca-app-pub-0000000000000000/0000000001",
      "interstitial_unit_id": "ca-app-pub-0000000000000000/0000000002",
      "test_devices": [],
      "keywords": ["game", "puzzle"]
    }
  },
  "video": {
    "game_id": "0000000",
    "duration": 3,
    "placements": {
      "video": { "ready": true, "outcome": "Finished" },
      "rewardedVideo": { "ready": true, "outcome": "Finished" }
    }
  },
  "store_page": {
    "game": "https://play.google.com/store/apps/details?id=org.salvogame.salvo",
    "cross_promo": "https://play.google.com/store/apps/details?id=org.salvogame.salvo.blocks"
  }
})json";
}

}  // namespace salvo
