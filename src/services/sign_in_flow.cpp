/*
 * Drives the sign-in service for the behaviours and passes a successful account to the caller's
 * handler. The silent flow falls back to the standard one from inside its own answer, with the
 * same options and handler. Answers hold the scene by reference, so it must outlive them; callers
 * guard their own lifetime, for example with whileAlive. Without a service the flows return
 * without logging or calling anything.
 */
#include "services/sign_in_flow.h"

#include <utility>

#include "platform/scene.h"
#include "platform/signin.h"

namespace salvo {

SignInOptions profileOptions() {
    SignInOptions o;
    o.requestId = true;
    o.requestEmail = true;
    o.requestProfile = true;
    return o;
}

SignInOptions driveOptions() {
    SignInOptions o = profileOptions();
    o.extraScope = kDriveAppFolderScope;
    return o;
}

bool signedIn(Scene& scene) {
    SignInService* s = scene.services().signIn;
    // No service counts as signed out.
    return s && s->lastSignedInAccount().has_value();
}

void standardSignIn(Scene& scene, const SignInOptions& options, std::function<void(const Account&)> succeeded) {
    SignInService* s = scene.services().signIn;
    if (!s) return;
    s->signIn(options, [&scene, succeeded = std::move(succeeded)](const SignInResult& r) {
        Log& log = scene.log();
        log.service("Sign In StatusCode: " + statusName(r.status));
        // Both are required: a success that carries no account takes the failure branch, so the
        // handler can rely on a real one.
        if (r.succeeded && r.account) {
            log.service("SignIn Succeeded");
            if (succeeded) succeeded(*r.account);
        } else {
            log.service("SignIn filed: " + r.error.message);
        }
    });
}

void silentThenStandardSignIn(Scene& scene, std::function<void(const Account&)> succeeded) {
    SignInService* s = scene.services().signIn;
    if (!s) return;
    Log& log = scene.log();
    log.service("Play Services Sign In started....");
    const SignInOptions options = driveOptions();
    log.service("Let's try Silent SignIn first");
    // Options and handler are captured by value because this function has returned by the time a
    // later answer needs them for the fallback.
    s->signInSilently(options, [&scene, options, succeeded = std::move(succeeded)](const SignInResult& r) {
        Log& log = scene.log();
        if (r.succeeded && r.account) {
            log.service("SilentSignIn Succeeded");
            if (succeeded) succeeded(*r.account);
            return;
        }
        log.service("SilentSignIn Failed with code: " + std::to_string(r.error.code));
        log.service("Starting the default Sign in flow");
        standardSignIn(scene, options, succeeded);
    });
}

TextLabel* captionOf(Object* button) {
    if (!button) return nullptr;
    // The search is depth first: a label nested deep under the first child is found before one
    // directly on the second.
    if (TextLabel* t = button->text()) return t;
    for (const ObjectRef& c : button->children())
        if (TextLabel* t = captionOf(c.get())) return t;
    return nullptr;
}

void setLabel(const ObjectRef& label, const std::string& text) {
    if (Object* o = label.get(); o && o->text()) o->text()->text = text;
}

void addClick(const ObjectRef& button, std::function<void()> handler) {
    Object* o = button.get();
    if (!o || !o->button()) return;
    Button& b = *o->button();
    // The old handler moves into the new one before the assignment replaces it, so earlier
    // bindings survive and run first. `handler` is called unchecked and must not be empty.
    b.onClick = [before = std::move(b.onClick), handler = std::move(handler)] {
        if (before) before();
        handler();
    };
}

}  // namespace salvo
