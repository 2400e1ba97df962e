/*
 * Turns the stored cell values back into pieces: one pass over a grid of 21 columns by 11 rows
 * spawns a block for a value of 1 or more and a pickup for -1, then removes the restorer. The
 * fields set on each copy must be in place before its own start() runs, which would otherwise
 * choose a fresh target.
 */
#include "board/board_restorer.h"

#include "board/cells.h"
#include "board/numbered_block.h"
#include "board/extra_ball_pickup.h"
#include "platform/scene.h"

namespace salvo {

void SaveOpen::start() {
    Store& store = scene().store();
    const Vec3 rotation = object().rotation();
    for (int x = 40; x >= -40; x -= 4) {
        for (int y = 20; y >= -20; y -= 4) {
            NameSave = cellKey(x, y);
            if (!store.hasKey(NameSave)) store.setInt(NameSave, 0);
            const int v = store.getInt(NameSave);
            const Vec3 at{static_cast<float>(x), static_cast<float>(y), 0};
            if (v >= 1) {
                if (!G4) continue;
                ObjectRef copy = scene().spawn(G4, at, rotation);
                if (HP* hp = copy ? copy->get<HP>() : nullptr) {
                    hp->Save = true;
                    hp->Hp = v;
                    // The target equals the spawn x, so the block stands still until a sweep moves
                    // it.
                    hp->Y = static_cast<float>(x);
                }
            } else if (v == -1) {
                if (!GAdd) continue;
                ObjectRef copy = scene().spawn(GAdd, at, rotation);
                if (auto* add = copy ? copy->get<RacketRightadd>() : nullptr) {
                    add->Save = true;
                    add->Y = static_cast<float>(x);
                }
            }
        }
    }
    object().remove();
}

void SaveOpen::fields(FieldVisitor& v) {
    v.field("G4", G4);
    v.field("GAdd", GAdd);
    v.field("NameSave", NameSave);
}

}  // namespace salvo
