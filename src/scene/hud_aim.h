#pragma once
// How the aim shows: an arrow as long as the shot is strong, a dotted path, the line of the drag
// itself, and a drag the aim pad does not take (up or right) shown as such. Looks only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

class AimLook : public Behaviour {
public:
    ObjectRef pad;    ///< the aim pad (Button1)
    ObjectRef gun;    ///< the launcher, with its trajectory preview
    ObjectRef arrow;  ///< the aim indicator's arrow
    ObjectRef dragLine, finger, refusal, power;
    std::vector<ObjectRef> dots;

    bool dragging = false;  ///< a drag longer than 1 is held
    bool refused = false;   ///< the drag points where the pad leaves the launcher's angle alone
    float strength = 0;     ///< launch speed as a share of the most there is, 0 to 1
    int dotsShown = 0;

    static constexpr float kDotSpacing = 2.4f;  ///< world units between dots along the path

    const char* typeName() const override { return "AimLook"; }
    void start() override;
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    void placeDots(bool aiming);
    float phase_ = 0;
    std::size_t lit_ = SIZE_MAX;  // dots that may be shown, from the first; all until the first frame
};

class Scene;
/// The aim's look objects, after the launcher and the aim pad exist.
void addAimLook(Scene& scene, ObjectRef pad, ObjectRef gun, ObjectRef arrow);

}  // namespace salvo
