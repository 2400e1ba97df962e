#pragma once
// The aiming hint: full for a run's first volleys, then it fades away for good. It steps aside
// while the player aims, as the preview's dots cross its place.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

class AimHint : public Behaviour {
public:
    ObjectRef gun;    ///< the launcher, whose volley counter tells a volley started
    int volleys = 0;  ///< volleys started in this run
    float alpha = 1;  ///< 1 shown, 0 gone
    int lastCounter = 0;

    static constexpr int kFullVolleys = 3;
    static constexpr float kFadePerSecond = 1.5f;
    static constexpr float kAsidePerSecond = 8;  ///< out and back while the aim pad is held

    const char* typeName() const override { return "AimHint"; }
    void start() override;
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    Color colour_{};
    float shown_ = 1;  // 0 while the pad is held, back to 1 after: derived, so not a field
};

}  // namespace salvo
