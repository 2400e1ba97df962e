#include "board/extra_ball_pickup.h"

#include <algorithm>

#include "board/shrink_away.h"
#include "board/store_layout.h"
#include "flow/behaviour_of.h"
#include "flow/game_controller.h"
#include "platform/scene.h"

namespace salvo {

namespace {

bool isBall(const Object& o) { return o.tag() == "ball" || o.tag() == "ballx2"; }

}  // namespace

void RacketRightadd::start() {
    eat = false;
    SXY = 0;
    SXYD = 0.25f;
    object().setRotation({0, 0, Rz});
    createG = scene().findWithTag("create");
    if (!Save) Y = 44;
    leaveBoardIfPast();
}

void RacketRightadd::leaveBoardIfPast() {
    // Beyond the last column no sweep reaches a pickup and no saved board keeps it: it goes, unpaid,
    // so the board on screen is the board a resumed game gets back.
    if (Y >= kLastColumnX) return;
    leftBoard_ = true;
    eat = true;
}

void RacketRightadd::frame() {
    const float dt = scene().time().deltaTime;
    Object& self = object();

    if (gameOver_.over(createG)) eat = true;

    if (eat) {
        shrinkAway(self, SXYD, 2, dt);
    } else if (SXY < 0.1f) {
        SXY += 2 * dt;
        self.setScale({SXY, SXY, 1});
    } else {
        self.setScale({0.25f, 0.25f, 1});
    }

    // A long frame must not carry a piece past its target: a block sent from x = 8 to 4 in a
    // frame of a third of a second would stand at -2.2, inside the game-over sensor, for a frame.
    Vec3 p = self.position();
    p.x = p.x > Y ? std::max(p.x - 30 * dt, Y) : Y;
    self.setPosition(p);
}

void RacketRightadd::collect() {
    // Every ball that arrives before the collider goes off counts; the controller caps the total.
    if (create* ctl = behaviourOf<create>(createG)) ctl->Balls += 1;
    eat = true;
}

void RacketRightadd::contact(Object& other) {
    if (isBall(other) && !leftBoard_) collect();
}

void RacketRightadd::overlap(Object& other) {
    if (other.tag() == "addY" && !leftBoard_) {
        Y -= 4;
        leaveBoardIfPast();
        if (!leftBoard_) {
            NameSave = cellKey(Y, object().position().y);
            scene().store().setInt(NameSave, -1);
        }
    }
    if (isBall(other) && !leftBoard_) {
        if (Bgm) {
            Vec3 p = object().position();
            scene().spawn(Bgm, {p.x, p.y, p.z - 1}, {0, 0, 0});
        }
        collect();
    }
}

void RacketRightadd::fields(FieldVisitor& v) {
    v.field("Rz", Rz);
    v.field("Y", Y);
    v.field("createG", createG);
    v.field("SXY", SXY);
    v.field("SXYD", SXYD);
    v.field("eat", eat);
    v.field("NameSave", NameSave);
    v.field("Save", Save);
    v.field("Bgm", Bgm);
}

}  // namespace salvo
