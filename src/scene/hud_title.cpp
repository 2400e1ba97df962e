#include "scene/hud_title.h"

#include <algorithm>
#include <string>

#include "board/store_layout.h"
#include "flow/behaviour_of.h"
#include "flow/game_controller.h"
#include "platform/scene.h"

namespace salvo {

namespace {

/// The cells the record test looks at, read without writing any.
bool savedBoard(Store& store) {
    for (int x = 0; x <= 40; x += 4)
        for (int y = -20; y <= 20; y += 4)
            if (store.getInt(cellKey(x, y)) != 0) return true;
    return false;
}

}  // namespace

void TitlePlay::frame() {
    const create* c = behaviourOf<create>(Create);
    if (!c) return;
    Store& store = scene().store();
    // A game running behind the title, or a saved board the next play rebuilds.
    resumesLevel = c->GamePlay ? c->LV : savedBoard(store) ? std::max(1, keys::LV.read(store)) : 0;
    if (Object* o = caption.get())
        if (TextLabel* t = o->text())
            t->text = resumesLevel > 0 ? "CONTINUE \u00b7 LEVEL " + std::to_string(resumesLevel) : "PLAY";
}

void TitlePlay::fields(FieldVisitor& v) {
    v.field("Create", Create);
    v.field("caption", caption);
    v.field("resumesLevel", resumesLevel);
}

}  // namespace salvo
