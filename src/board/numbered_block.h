#pragma once
// The numbered block: shows its hit points, loses them to balls, slides with the board and
// records itself in its cell when the sweep sensor reaches it.
#include <string>

#include "flow/game_controller.h"
#include "platform/behaviour.h"
#include "platform/handle.h"

namespace salvo {

/// The numbered block.
class HP final : public Behaviour {
public:
    int Hp = 0;             ///< hit points; 0 or less means breaking
    float newHP = 0;        ///< hit points at the last tint update
    ObjectRef Text;         ///< the label object that shows Hp
    float Y = 0;            ///< target x (the name says Y)
    ObjectRef createG;      ///< the game controller's object
    float SXY = 0;          ///< grow value of the appear animation
    float SXYD = 0;         ///< shrink value of the break animation
    int I顏色數量 = 1;      ///< colour count: period of the tint cycle
    float Textsize = 0;     ///< rest scale of the label
    float TextsizeMax = 0;  ///< pop scale of the label
    std::string NameSave;   ///< cell key written at the last sweep
    bool Save = false;      ///< rebuilt from the saved board (set by the restorer)

    const char* typeName() const override { return "HP"; }
    /// First frame after spawning; relies on the restorer having set Save, Hp and Y already.
    void start() override;
    /// Label settle, tint, game over, grow or break, slide.
    void frame() override;
    /// A ball takes one hit point, a "ballx2" ball two.
    void contact(Object& other) override;
    /// The sweep sensor moves the target one column left and records the new cell.
    void overlap(Object& other) override;
    void fields(FieldVisitor& v) override;

    /// Hit points of a new block at level `lv`.
    static int hitPointsFor(int lv);
    /// Sets `tint` for `hp` with colour count `n`; false (tint untouched) outside the table.
    static bool tintFor(int hp, int n, Color& tint);

private:
    GameOverWatch gameOver_;
};

}  // namespace salvo
