#pragma once
// A block's number stays inside its tile: the label is drawn no larger than the tile allows,
// however far the hit pop or the length of the number would take it.
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

class HP;

class BlockLabelFit : public Behaviour {
public:
    float drawnSize = 0;  ///< the label's size as drawn, world units at scale 1

    const char* typeName() const override { return "BlockLabelFit"; }
    void wake() override;
    void frame() override;
    void fields(FieldVisitor& v) override;

private:
    const HP* hp_ = nullptr;
    float restSize_ = 0;
    // The last fit, and the scale and digit count it was made for.
    float fit_ = 0;
    float fitScale_ = 0;
    int fitChars_ = 0;
    bool fitted_ = false;
};

/// The largest label size (world units at scale 1) that keeps `chars` digits at `labelScale`
/// inside a tile `tileSide` wide at the same scale.
float fittedLabelSize(float restSize, float labelScale, int chars, float tileSide);

}  // namespace salvo
