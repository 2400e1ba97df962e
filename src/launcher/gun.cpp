#include "launcher/gun.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "board/store_layout.h"
#include "flow/behaviour_of.h"
#include "flow/game_controller.h"
#include "launcher/launched_ball.h"
#include "launcher/size_slider.h"
#include "platform/scene.h"

namespace salvo {

namespace {

/// The launcher's angle as a ball takes it: degrees in [0, 360).
float normalizedAngle(float deg) {
    // fmod keeps the sign, so -90 stays -90 here and becomes 270 below. A tiny negative angle can
    // round up to exactly 360 in that addition, which the last line turns into 0.
    float a = std::fmod(deg, 360.0f);
    if (a < 0) a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}

}  // namespace

int Gun::skin() {
    const int s = keys::SpriteS.read(scene().store());
    const bool valid = s >= 0 && static_cast<std::size_t>(s) < Ball.size() &&
                       static_cast<std::size_t>(s) < BallSprite.size();
    if (valid) return s;
    // A skin the scene does not provide: play on with the first one and leave the choice stored,
    // so a later scene that has it shows it again.
    if (!loggedBadSkin_) {
        loggedBadSkin_ = true;
        scene().log().general("Gun: no ball skin " + std::to_string(s) + " in the scene; using skin 0");
    }
    return 0;
}

float Gun::ballSize() {
    const float stored = keys::Size.read(scene().store());
    if (stored >= Button5L::kMinSize && stored <= Button5L::kMaxSize) return stored;
    // The slider never writes a size beyond its range; a hand-edited one is drawn and launched at
    // the nearest size the slider gives (no size at all: the launcher's default), and left stored.
    const float size = std::isnan(stored) ? 0.25f : std::clamp(stored, Button5L::kMinSize, Button5L::kMaxSize);
    if (!loggedBadSize_) {
        loggedBadSize_ = true;
        scene().log().general("Gun: the stored ball size " + shortestReal(stored) + " is out of range; using " +
                              shortestReal(size));
    }
    return size;
}

void Gun::start() {
    Store& store = scene().store();
    keys::Size.writeDefault(store);
    keys::Timeup.writeDefault(store);
    keys::SpriteS.writeDefault(store);
    if (!tp) {
        tp = object().trajectory() ? object().trajectory() : &object().addTrajectory();
        tp->predict2D = true;
        tp->drawOnPredict = true;
        tp->accuracy = 0.99f;
        tp->lineWidth = 0.025f;
        tp->maxSteps = 300;
    }
}

void Gun::frame() {
    Scene& sc = scene();
    Object& self = object();
    Input& in = sc.input();
    const float dt = sc.time().deltaTime;

    force = std::clamp(force, 1.0f, 100.0f);

    const int s = skin();
    if (Sprite* sp = self.sprite(); sp && static_cast<std::size_t>(s) < BallSprite.size())
        sp->picture = BallSprite[static_cast<std::size_t>(s)];

    const float angle = self.rotation().z;
    if (Z != angle) {
        Z = angle;
        if (Object* d = DESBallfa.get()) d->setActive(true);
    } else if (Object* d = DESBallfa.get()) {
        d->setActive(false);
    }

    const float size = ballSize();
    self.setScale({1.5f * size, 1.5f * size, 1});

    Balltag = sc.findWithTag("ball");
    if (!Balltag) Balltag = sc.findWithTag("ballx2");

    bool firing = false;
    if (Balls >= 1) {
        ttime -= dt;
        if (timerRunOut(ttime)) {
            Launch();
            Balls -= 1;
            ttime = 0.1f;
        }
        firing = Balls > 0;
    }
    if (!firing) {
        Sprite* sp = self.sprite();
        if (sp) sp->tint = {255, 255, 255, 0};
        if (NexLvfa > NexLv) NexLv = NexLvfa;
        if (sp && !Balltag) sp->tint = {255, 255, 255, 255};
    }

    if (in.keyPressed("T") || in.keyHeld("Y")) launch = true;
    if (in.keyHeld("A") || in.keyHeld("Left")) self.setRotation(self.rotation() + Vec3{0, 0, moveSpeed});
    if (in.keyHeld("D") || in.keyHeld("Right")) self.setRotation(self.rotation() - Vec3{0, 0, moveSpeed});
    if (in.keyHeld("W") || in.keyHeld("Up")) force += moveSpeed;
    if (in.keyHeld("S") || in.keyHeld("Down")) force -= moveSpeed;
    if (launch) {
        launch = false;
        Launch();
    }

    if (tp) {
        const Object* lp = launchPoint ? launchPoint.get() : &self;
        tp->lineLifetime = sc.time().unscaledDeltaTime;
        tp->predict(sc, lp->position().xy(), lp->right() * force, sc.physics().gravity(), 0);
        if (Object* info = infoText.get(); info && info->text())
            if (Object* met = tp->hit.get()) info->text()->text = "Hit Object: " + met->name();
    }
}

void Gun::Launch() {
    const int s = skin();
    if (static_cast<std::size_t>(s) >= Ball.size() || !Ball[static_cast<std::size_t>(s)]) return;
    Scene& sc = scene();
    const Object* lp = launchPoint ? launchPoint.get() : &object();
    const Vec3 r = lp->rotation();
    ObjectRef copy = sc.spawn(Ball[static_cast<std::size_t>(s)], lp->position(), {r.x, r.y, lp->worldRotationZ()});
    if (!copy) return;
    copy->setName("Ball");
    // The x2 attack lasts from its taking to the next level advance, which waits for the last ball:
    // every ball fired meanwhile belongs to the volley it doubles.
    if (const create* ctl = behaviourOf<create>(sc.findWithTag("create")); ctl && ctl->Batkx2) copy->setTag("ballx2");
    const float size = ballSize();
    copy->setScale({1.5f * size, 1.5f * size, 1});
    if (ball2* b = copy->get<ball2>()) {
        b->AB.z = normalizedAngle(object().rotation().z);
        b->speed = force;
    }
}

void Gun::fields(FieldVisitor& v) {
    v.field("Ball", Ball);
    v.field("Balltag", Balltag);
    v.field("Balls", Balls);
    v.field("ttime", ttime);
    v.field("NexLvfa", NexLvfa);
    v.field("NexLv", NexLv);
    v.field("Z", Z);
    v.field("DESBallfa", DESBallfa);
    v.field("launchPoint", launchPoint);
    v.field("infoText", infoText);
    v.field("launch", launch);
    v.field("force", force);
    v.field("moveSpeed", moveSpeed);
}

}  // namespace salvo
