/*
 * Runs a block from its growth to its break-up. start() picks the colour and takes the hit points
 * from the level; contact() only lowers Hp and arms the OX timer, and overlap() only moves the
 * target, leaving frame() to show the results. Each frame() handles the flash first, then grows or
 * breaks the block, then slides it.
 */
#include "board/flashing_block.h"

#include "flow/game_controller.h"
#include "flow/game_over_collider.h"
#include "platform/scene.h"

namespace salvo {

namespace {

// A missing link anywhere between the controller and the sensor's behaviour counts as not over.
bool gameOver(const ObjectRef& createG) {
    const create* ctl = createG ? createG->get<create>() : nullptr;
    const Object* g = ctl ? ctl->GGameOverCollider.get() : nullptr;
    const GameOverCollider* sensor = g ? g->get<GameOverCollider>() : nullptr;
    return sensor && sensor->gameoverB;
}

}  // namespace

bool Hpg3::colourOf(int r, Color& tint) {
    switch (r) {
        case 1: tint = {0, 160, 224, 255}; return true;
        case 2: tint = {227, 0, 126, 255}; return true;
        case 3: tint = {255, 236, 0, 255}; return true;
        default: return false;
    }
}

void Hpg3::putBackColour() {
    if (Sprite* s = object().sprite()) colourOf(R, s->tint);
}

void Hpg3::start() {
    SXYD = 0.5f;
    R = scene().random().range(1, 4);
    putBackColour();
    SXY = 0;
    object().setRotation({0, 0, Rz});
    createG = scene().findWithTag("create");
    Y = 44;
    const create* ctl = createG ? createG->get<create>() : nullptr;
    // Level 5 gives 15 hit points; with no controller the result is 0 and the block breaks on its
    // first frame.
    Hp = 3.0f * static_cast<float>(ctl ? ctl->LV : 0);
}

void Hpg3::frame() {
    const float dt = scene().time().deltaTime;
    Object& self = object();
    if (OX >= 0) {
        if (Sprite* s = self.sprite()) s->tint = {255, 255, 255, 255};
        cancolor = true;
        OX -= dt;
    } else if (cancolor) {
        putBackColour();
        cancolor = false;
    }

    bool breaking = gameOver(createG);
    // Stored rather than only tested, so the block goes on breaking whatever the sensor says
    // later.
    if (breaking) Hp = 0;
    if (!breaking && Hp >= 1) {
        if (SXY < 0.5f) {
            SXY += 5 * dt;
            self.setScale({SXY, SXY, 1});
        } else {
            self.setScale({0.5f, 0.5f, 1});
        }
        if (Object* t = Text.get(); t && t->text()) t->text()->text = shortestReal(Hp);
    } else {
        putBackColour();  // a flash is cut short
        if (Body* b = self.body()) b->colliderEnabled = false;
        if (SXYD > 0) {
            SXYD -= 5 * dt;
            self.setScale({SXYD, SXYD, 1});
        } else {
            self.setScale({0, 0, 1});
            self.remove();
        }
    }

    Vec3 p = self.position();
    p.x = p.x > Y ? p.x - 10 * dt : Y;
    self.setPosition(p);
}

void Hpg3::contact(Object& other) {
    if (other.tag() == "ball") {
        Hp -= 1;
        // At 60 frames a second this gives two white frames, with OX at 0.025 and then about
        // 0.008, before it drops below 0 and the colour returns.
        OX = 0.025f;
    }
    if (other.tag() == "ballx2") {
        Hp -= 2;
        OX = 0.025f;
    }
}

void Hpg3::overlap(Object& other) {
    if (other.tag() == "addY") Y -= 4;
}

void Hpg3::fields(FieldVisitor& v) {
    v.field("Hp", Hp);
    v.field("Text", Text);
    v.field("Rz", Rz);
    v.field("Y", Y);
    v.field("createG", createG);
    v.field("SXY", SXY);
    v.field("SXYD", SXYD);
    v.field("OX", OX);
    v.field("R", R);
    v.field("cancolor", cancolor);
}

}  // namespace salvo
