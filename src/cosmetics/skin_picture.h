#pragma once
// A picture of a ball that wears the chosen skin ("SpriteS"), or skin 0 while that one is not owned.
#include <string>

#include "platform/behaviour.h"

namespace salvo {

/// A ball picture in the chosen skin.
class SkinPicture : public Behaviour {
public:
    std::string prefix = "ball";  ///< pictures are prefix + skin number
    int skins = 1;                ///< how many skins have pictures

    const char* typeName() const override { return "SkinPicture"; }
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    int keyedSkin_ = -1;   // the skin skinKey_ names
    std::string skinKey_;  // its owned-skin key
    std::string picture_;  // the picture worked out this frame, reusing its memory
};

}  // namespace salvo
