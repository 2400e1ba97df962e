#pragma once
// The banner belongs to the game's screen: it dims with it under a pause, a dialog or a video.
#include <vector>

#include "platform/behaviour.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace salvo {

class BannerDim : public Behaviour {
public:
    std::vector<ObjectRef> dimmers;  ///< screens that dim the game while shown
    ObjectRef hold;                  ///< the game over's hold: the lost board is not dimmed yet
    bool dimmed = false;

    static constexpr float kDimmed = 0.35f;

    const char* typeName() const override { return "BannerDim"; }
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    ObjectRef banner_;
    Color panel_{}, text_{};
};

}  // namespace salvo
