#pragma once
// A skin button: selects an owned skin, or unlocks a locked one with a rewarded video watched to
// the end. Its object name is the skin number and the key of the skin's owned flag.
#include "platform/ads.h"
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// A skin button.
class skinButton : public Behaviour {
public:
    int nameNO = 0;    ///< the skin number: the object name as a decimal integer
    ObjectRef skinOn;  ///< shown while the skin is locked

    const char* typeName() const override { return "skinButton"; }
    /// Parses the skin number and creates the owned flag (0) when missing.
    void start() override;
    /// Lock marker from the stored flag, so an unlock by any means shows at the next frame.
    void frame() override;
    void fields(FieldVisitor& v) override;

    /// Click: select when owned; offer the video when locked and the placement is ready.
    void Bool();
    void ShowRewardedAd();
    /// Finished unlocks and selects; Skipped and Failed change nothing.
    void HandleShowResult(ShowResult result);

private:
    bool numbered_ = false;  ///< the name is a number; one with no skin is still selected (the launcher falls back)
};

/// Parses a skin button's object name; false (and -1) when it is not a decimal integer.
bool parseSkinNumber(const std::string& name, int& number);

}  // namespace salvo
