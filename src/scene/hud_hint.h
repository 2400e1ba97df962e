#pragma once
// The aiming hint: full for a run's first volleys, then it fades away for good.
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

    const char* typeName() const override { return "AimHint"; }
    void start() override;
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    Color colour_{};
};

}  // namespace salvo
