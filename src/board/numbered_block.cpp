#include "board/numbered_block.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "board/shrink_away.h"
#include "board/store_layout.h"
#include "flow/behaviour_of.h"
#include "flow/game_controller.h"
#include "platform/scene.h"

namespace salvo {

namespace {

Object* label(const ObjectRef& text) { return text.get(); }

/// Writes the number only when the label shows another: most frames it is unchanged.
void showNumber(std::string& text, int n) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    const std::string_view shown(digits, static_cast<std::size_t>(end - digits));
    // A few digits: compared here rather than through a call to memcmp, every block every frame.
    bool same = text.size() == shown.size();
    for (std::size_t i = 0; same && i < shown.size(); ++i) same = text[i] == shown[i];
    if (!same) text.assign(shown);
}

}  // namespace

int HP::hitPointsFor(int lv) { return lv < 100 ? 3 * lv : lv + 200; }

bool HP::tintFor(int hp, int n, Color& tint) {
    if (n == 0) return false;  // a template without a colour count keeps its tint
    int q = hp / n;
    int r = hp - n * q;
    switch (r) {
        case 0: tint = q % 2 == 0 ? Color{255, 197, 0, 255} : Color{47, 139, 255, 255}; return true;
        case 1: tint = {47, 191, 255, 255}; return true;
        case 2: tint = {47, 253, 255, 255}; return true;
        case 3: tint = {47, 255, 222, 255}; return true;
        default: return false;
    }
}

void HP::start() {
    if (Object* t = label(Text)) Textsize = t->scale().x;
    TextsizeMax = 2 * Textsize;
    SXY = 0;
    SXYD = 0.5f;
    createG = scene().findWithTag("create");
    if (!Save) {
        Y = 44;
        const create* ctl = behaviourOf<create>(createG);
        Hp = hitPointsFor(ctl ? ctl->LV : 0);
    }
}

void HP::frame() {
    const float dt = scene().time().deltaTime;
    Object& self = object();
    Object* t = label(Text);

    if (t) {
        Vec3 s = t->scale();
        if (s.x > Textsize)
            t->setScale(s + Vec3{-0.05f, -0.05f, 0} * dt);
        else if (s.x < Textsize)
            t->setScale({Textsize, Textsize, 0});
    }

    if (newHP != static_cast<float>(Hp)) {
        if (t) t->setScale({TextsizeMax, TextsizeMax, 1});
        if (Sprite* sp = self.sprite()) tintFor(Hp, I顏色數量, sp->tint);
        newHP = static_cast<float>(Hp);
    }

    if (gameOver_.over(createG)) Hp = 0;

    if (SXY < 0.5f) SXY += 5 * dt;

    if (Hp <= 0) {
        shrinkAway(self, SXYD, 5, dt);
    } else {
        if (SXY < 0.5f) {
            SXY += 5 * dt;
            self.setScale({SXY, SXY, 1});
        } else {
            self.setScale({0.5f, 0.5f, 1});
        }
        if (t && t->text()) showNumber(t->text()->text, Hp);
    }

    // A long frame must not carry a piece past its target: a block sent from x = 8 to 4 in a
    // frame of a third of a second would stand at -2.2, inside the game-over sensor, for a frame.
    Vec3 p = self.position();
    p.x = p.x > Y ? std::max(p.x - 30 * dt, Y) : Y;
    self.setPosition(p);
}

void HP::contact(Object& other) {
    if (other.tag() == "ball")
        Hp -= 1;
    else if (other.tag() == "ballx2")
        Hp -= 2;
}

void HP::overlap(Object& other) {
    if (other.tag() != "addY") return;
    Y -= 4;
    NameSave = cellKey(Y, object().position().y);
    scene().store().setInt(NameSave, Hp);
}

void HP::fields(FieldVisitor& v) {
    v.field("Hp", Hp);
    v.field("newHP", newHP);
    v.field("Text", Text);
    v.field("Y", Y);
    v.field("createG", createG);
    v.field("SXY", SXY);
    v.field("SXYD", SXYD);
    v.field("I顏色數量", I顏色數量);
    v.field("Textsize", Textsize);
    v.field("TextsizeMax", TextsizeMax);
    v.field("NameSave", NameSave);
    v.field("Save", Save);
}

}  // namespace salvo
