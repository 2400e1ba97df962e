#pragma once
// The title's sign-in control holds its score-sync panel back until starting it cannot put up a
// second sign-in prompt beside the automatic one.
#include <string>

#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// Starts the sync panel (by showing its object) once a player is signed in, which the automatic
/// sign-in does by itself, or when the player taps connect. While the panel waits, the sign-in
/// state is checked every `checkEvery` seconds of real time; the connect button shows while
/// the name label still reads `signedOutText`, the sign-out button otherwise. The name is drawn
/// at a size that keeps it on one line of the label.
class SignInGate : public Behaviour {
public:
    ObjectRef panel;            ///< the inactive object carrying SignInSyncPanel
    ObjectRef connect;          ///< the connect button; its click opens the gate
    ObjectRef userName;         ///< the panel's name label
    ObjectRef signOut;          ///< the sign-out button; its click leaves
    std::string signedOutText;  ///< the label's text while nobody is signed in
    float checkEvery = 1;

    const char* typeName() const override { return "SignInGate"; }
    /// Checks at once: the automatic sign-in may have finished before the title showed.
    void start() override;
    void frame() override;
    void fields(FieldVisitor& v) override;

    /// Shows the panel's object; the panel starts in the next start step.
    void open();
    /// Signs the player out; the label reads `signedOutText` once the service has.
    void leave();

private:
    float wait_ = 0;
    float nameSize_ = 0;  // the label's own size, the largest it is drawn at
};

}  // namespace salvo
