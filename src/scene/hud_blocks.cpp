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
    if (const HP* hp = object().get<HP>())
        if (const Object* t = hp->Text.get(); t && t->text()) restSize_ = t->text()->size;
}

void BlockLabelFit::frame() {
    const HP* hp = object().get<HP>();
    Object* t = hp ? hp->Text.get() : nullptr;
    TextLabel* label = t ? t->text() : nullptr;
    if (!label) return;
    drawnSize = fittedLabelSize(restSize_, std::abs(t->scale().x), static_cast<int>(label->text.size()),
                                layout::kBlockPicture);
    label->size = drawnSize;
}

void BlockLabelFit::fields(FieldVisitor& v) { v.field("drawnSize", drawnSize); }

}  // namespace salvo
