#include "board/numbered_block.h"

#include <string>

#include "board/cells.h"
#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "platform/scene.h"

namespace salvo {

namespace {

Object* label(const ObjectRef& text) { return text.get(); }

bool gameOver(const ObjectRef& createG) {
    Object* c = createG.get();
    const create* ctl = c ? c->get<create>() : nullptr;
    if (!ctl) return false;
    Object* g = ctl->GGameOverCollider.get();
    const GameOverCollider* sensor = g ? g->get<GameOverCollider>() : nullptr;
    return sensor && sensor->gameoverB;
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
        Object* c = createG.get();
        const create* ctl = c ? c->get<create>() : nullptr;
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

    if (gameOver(createG)) Hp = 0;

    if (SXY < 0.5f) SXY += 5 * dt;

    if (Hp <= 0) {
        if (Body* b = self.body()) b->colliderEnabled = false;
        if (SXYD > 0) {
            SXYD -= 5 * dt;
            self.setScale({SXYD, SXYD, 1});
        } else {
            self.setScale({0, 0, 1});
            self.remove();
        }
    } else {
        if (SXY < 0.5f) {
            SXY += 5 * dt;
            self.setScale({SXY, SXY, 1});
        } else {
            self.setScale({0.5f, 0.5f, 1});
        }
        if (t && t->text()) t->text()->text = std::to_string(Hp);
    }

    Vec3 p = self.position();
    if (p.x > Y)
        p.x -= 30 * dt;
    else
        p.x = Y;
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
