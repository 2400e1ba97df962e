#include "scene/hud_blocks.h"

#include <algorithm>
#include <cmath>

#include "board/numbered_block.h"
#include "platform/object.h"
#include "scene/layout.h"

namespace salvo {

namespace {

// DejaVu Sans Bold digits run about 0.64 of the size wide; leave a margin inside the tile.
constexpr float kDigitWidth = 0.64f;
constexpr float kTallest = 0.6f, kWidest = 0.84f;

}  // namespace

float fittedLabelSize(float restSize, float labelScale, int chars, float tileSide) {
    if (labelScale <= 0 || chars <= 0) return restSize;
    const float tallest = tileSide * std::min(kTallest, kWidest / (kDigitWidth * static_cast<float>(chars)));
    return std::min(restSize, tallest / labelScale);
}

void BlockLabelFit::wake() {
    hp_ = object().get<HP>();
    if (hp_)
        if (const Object* t = hp_->Text.get(); t && t->text()) restSize_ = t->text()->size;
}

void BlockLabelFit::frame() {
    // Behaviours stay on their object: the block's HP, once found, is the one for good.
    if (!hp_) hp_ = object().get<HP>();
    Object* t = hp_ ? hp_->Text.get() : nullptr;
    TextLabel* label = t ? t->text() : nullptr;
    if (!label) return;
    // The label keeps its scale and its number most frames: the fit is worked out again only then.
    const float scale = std::abs(t->scale().x);
    const int chars = static_cast<int>(label->text.size());
    if (!fitted_ || scale != fitScale_ || chars != fitChars_) {
        fit_ = fittedLabelSize(restSize_, scale, chars, layout::kBlockPicture);
        fitScale_ = scale;
        fitChars_ = chars;
        fitted_ = true;
    }
    drawnSize = fit_;
    label->size = fit_;
}

void BlockLabelFit::fields(FieldVisitor& v) { v.field("drawnSize", drawnSize); }

}  // namespace salvo
