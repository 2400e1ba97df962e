#pragma once
// The sign-in steps the sign-in behaviours share, with their log lines, and small helpers for
// answers that may come back after the behaviour that asked is gone.
#include <functional>
#include <string>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/signin.h"

namespace salvo {

class Scene;

/// Options of the standard flows: user id, e-mail address and basic profile.
SignInOptions profileOptions();
/// Options of the panels' silent-first flow: the profile options and the Drive application folder.
SignInOptions driveOptions();

/// True when the sign-in service reports a last signed-in account: the game's only test.
bool signedIn(Scene& scene);

/// Starts the standard sign-in. Its answer logs "Sign In StatusCode: " and then "SignIn Succeeded"
/// (and runs `succeeded`) or "SignIn filed: " with the message.
void standardSignIn(Scene& scene, const SignInOptions& options, std::function<void(const Account&)> succeeded);

/// The panels' flow: a silent sign-in first; when it fails, the standard sign-in, once.
void silentThenStandardSignIn(Scene& scene, std::function<void(const Account&)> succeeded);

/// A handler that calls `method` on `b` only while b's object lives: answers outlive objects.
template <class T, class... Args>
std::function<void(Args...)> whileAlive(T* b, void (T::*method)(Args...)) {
    // A behaviour lives exactly as long as its object, and the handle knows when that ends.
    return [ref = b->object().ref(), b, method](Args... args) {
        if (ref.get()) (b->*method)(args...);
    };
}

/// The caption of a button: the first text label on it or among its children.
TextLabel* captionOf(Object* button);
void setLabel(const ObjectRef& label, const std::string& text);
/// Adds `handler` to the button's click, after whatever the scene bound to it.
void addClick(const ObjectRef& button, std::function<void()> handler);

}  // namespace salvo
