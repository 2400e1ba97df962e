/*
 * Runs the shared standard sign-in once at start, provided the sign-in service reports itself
 * usable. The chain goes from start() through CheckingAvailability() and Performingsilentsignin()
 * to UpdateUIWithAccount(), and the service is looked up anew at each step, so without one the
 * chain just stops. Sign-in and sign-out answers come back through whileAlive, which drops them
 * once the behaviour's object is gone.
 */
#include "services/auto_sign_in.h"

#include "platform/scene.h"
#include "platform/signin.h"
#include "services/sign_in_flow.h"

namespace salvo {

namespace {
const char* trueFalse(bool v) { return v ? "True" : "False"; }
}  // namespace

void login2::wake() {
    if (serverId.empty()) serverId = scene().settings().getString("signin.server_client_id");
}

void login2::start() { CheckingAvailability(); }

void login2::CheckingAvailability() {
    SignInService* s = scene().services().signIn;
    if (!s) return;
    // Only 0 lets the sign-in go on; any other value takes the resolution branch and ends this
    // attempt.
    if (s->availability() != 0) {
        scene().log().general("Google Api not avaliable on current device, trying to resolve");
        // Whatever the resolution gives, the sign-in waits for the next availability check.
        s->makeAvailable([](bool) {});
        return;
    }
    (void)s->lastSignedInAccount();
    Performingsilentsignin();
}

void login2::Performingsilentsignin() {
    if (!scene().services().signIn) return;
    // Refilled on every attempt that finds a service, so fields() shows the options last used.
    builder = profileOptions();
    scene().log().service("Starting the default Sign in flow");
    standardSignIn(scene(), builder, whileAlive(this, &login2::UpdateUIWithAccount));
}

bool login2::isSignedIn() { return signedIn(scene()); }

void login2::Retrievingplayerinformation() {
    SignInService* s = scene().services().signIn;
    if (!s) return;
    Scene& sc = scene();
    // The answer captures the scene and not `this`, so it is logged even if the behaviour has gone
    // by then, but the scene must outlive the request. A failed answer returns before r.player is
    // read.
    s->currentPlayer([&sc](const PlayerResult& r) {
        Log& log = sc.log();
        if (!r.succeeded) {
            log.service("Failed to load Current Player " + r.error.message);
            return;
        }
        const Player& p = r.player;
        log.service("player.Id: " + p.id);
        log.service("player.Title: " + p.title);
        log.service("player.DisplayName: " + p.displayName);
        log.service("player.HiResImageUri: " + p.hiResImageUri);
        log.service("player.IconImageUri: " + p.iconImageUri);
        log.service(std::string("player.HasIconImage: ") + trueFalse(p.hasIconImage));
        log.service(std::string("player.HasHiResImage: ") + trueFalse(p.hasHiResImage));
    });
}

void login2::Signingtheplayerout() {
    SignInService* s = scene().services().signIn;
    if (!s) return;
    s->signOut(whileAlive(this, &login2::ClearAccountUI));
}

void login2::UpdateUIWithAccount(const Account& account) { (void)account; }

void login2::ClearAccountUI() {}

void login2::fields(FieldVisitor& v) {
    v.field("builder", describe(builder));
    v.field("Textext", Textext);
    v.field("serverId", serverId);
}

}  // namespace salvo
