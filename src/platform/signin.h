#pragma once
// The sign-in service (Play Games sign-in on a phone; offline/ keeps a local profile).
// Every answer arrives later, between frames, through the handler passed in.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace salvo {

/// Common status codes of the sign-in service, by value.
namespace status {
constexpr int SuccessCache = -1, Success = 0, SignInRequired = 4, InvalidAccount = 5, ResolutionRequired = 6,
              NetworkError = 7, InternalError = 8, DeveloperError = 10, Error = 13, Interrupted = 14, Timeout = 15,
              Canceled = 16, ApiNotConnected = 17;
}
/// "SUCCESS", "CANCELED", ...; a value outside the table as its decimal number.
std::string statusName(int code);
/// The status value of a name from the table above; none for any other text.
std::optional<int> statusFromName(std::string_view name);

/// The one extra scope the game asks for: the Google Drive application folder.
inline constexpr const char* kDriveAppFolderScope = "https://www.googleapis.com/auth/drive.appdata";

struct SignInOptions {
    bool requestId = false, requestEmail = false, requestProfile = false;
    std::string extraScope;  ///< empty, or the Drive application-folder scope
};
/// "games", "games+id+email+profile+scope=..." : the options as one line, for request logs and dumps.
std::string describe(const SignInOptions& options);

struct Account {
    std::string id;  ///< the player id of the account (what score entries name as their holder)
    std::string displayName;
    int handle = 0;    ///< identifies the account object inside the service
    std::string text;  ///< the account object's default text form
};

struct ServiceError {
    int code = 0;
    std::string message;  ///< full message text
};

struct SignInResult {
    bool succeeded = false;
    std::optional<Account> account;
    int status = status::Success;
    ServiceError error;
};

struct Player {
    std::string id, title, displayName, hiResImageUri, iconImageUri;
    bool hasIconImage = false, hasHiResImage = false;
};

struct PlayerResult {
    bool succeeded = false;
    Player player;
    ServiceError error;
};

class SignInService {
public:
    virtual ~SignInService() = default;
    virtual int availability() = 0;  ///< 0 = available
    virtual void makeAvailable(std::function<void(bool succeeded)> done) = 0;
    /// The last signed-in account: the game's only test of being signed in.
    virtual std::optional<Account> lastSignedInAccount() = 0;
    virtual void signInSilently(const SignInOptions& options, std::function<void(SignInResult)> done) = 0;
    virtual void signIn(const SignInOptions& options, std::function<void(SignInResult)> done) = 0;
    virtual void signOut(std::function<void()> done) = 0;
    virtual void currentPlayer(std::function<void(PlayerResult)> done) = 0;
    /// Where the service's pop-ups appear over the game (Android gravity value).
    virtual void setPopupGravity(int gravity) = 0;
};

}  // namespace salvo
