#include "app/autoplay.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "platform/scene.h"

namespace salvo {

namespace {

constexpr float kPi = 3.14159265f;

/// Plays like a patient person: looks at what the screen offers, thinks a moment, then acts.
class Bot {
public:
    explicit Bot(std::uint32_t seed) : rng_(seed) {}

    void operator()(Scene& scene) {
        ++sinceShot_;
        if (shot_) {
            continueShot(scene);
            return;
        }
        if (wait_ > 0) {
            --wait_;
            return;
        }
        const std::string next = choose(scene);
        if (next.empty()) {
            pending_.clear();
            return;
        }
        if (next != pending_) {
            // First sight of this choice: a moment to take it in before the hand moves.
            pending_ = next;
            wait_ = thinkingFrames(next, scene);
            return;
        }
        pending_.clear();
        if (next == "Button1")
            startShot(scene);
        else
            click(scene, next);
    }

private:
    /// The control to use now, by what is on screen; empty when there is nothing to do.
    std::string choose(const Scene& scene) const {
        // Dialogs first: a video, the rating prompt, the game-over screen, the title, a pause,
        // the size screen.
        for (const char* name : {"VideoClose", "C_3L02DoyoulikethisgameButton", "Play3L", "Play4L", "Play", "Close5L"})
            if (usable(scene, name)) return name;
        if (usable(scene, "Button1")) return "Button1";
        // Balls that bounce on and on: call them back.
        if (sinceShot_ > kRecallAfterFrames && usable(scene, "ButtonBack")) return "ButtonBack";
        return {};
    }

    /// Shown, and not covered by anything else that takes the pointer (a video, a dialog).
    static bool usable(const Scene& scene, const char* name) {
        const ObjectRef control = scene.findControl(name);
        return control && scene.controlAt(scene.canvasPosition(*control)) == control;
    }

    int thinkingFrames(const std::string& name, Scene& scene) {
        // A person watches the video to its end before closing it.
        if (name == "VideoClose") return static_cast<int>((scene.settings().getNumber("video.duration", 5) + 0.5) * 60);
        if (name == "Button1") return uniform(18, 70);
        if (name == "ButtonBack") return uniform(5, 20);
        return uniform(25, 80);
    }

    void click(Scene& scene, const std::string& name) {
        const ObjectRef control = scene.findControl(name);
        if (!control) return;
        const Vec2 at = scene.canvasPosition(*control);
        scene.queueInput({InputEvent::Kind::PointerDown, at, {}});
        scene.queueInput({InputEvent::Kind::PointerUp, at, {}});
        wait_ = uniform(10, 25);
    }

    /// Press somewhere near the middle of the aim pad, then drag down and to the left: the
    /// launcher points the other way, and the drag's length sets the speed.
    void startShot(Scene& scene) {
        const ObjectRef pad = scene.findControl("Button1");
        if (!pad) return;
        const Camera& cam = scene.camera();
        from_ = scene.canvasPosition(*pad) + Vec2{realIn(-40, 40), realIn(-30, 30)};
        const float aim = realIn(18, 80) * kPi / 180;
        const float length = realIn(10, 32);
        const Vec2 drag{-length * std::cos(aim), -length * std::sin(aim)};
        to_ = cam.worldToCanvas(cam.canvasToWorld(from_) + drag);
        steps_ = uniform(5, 10);
        step_ = 0;
        shot_ = true;
        scene.queueInput({InputEvent::Kind::PointerDown, from_, {}});
    }

    void continueShot(Scene& scene) {
        ++step_;
        if (step_ <= steps_) {
            const float t = static_cast<float>(step_) / static_cast<float>(steps_);
            scene.queueInput({InputEvent::Kind::PointerMove, from_ + (to_ - from_) * t, {}});
            return;
        }
        // One frame at the end of the drag, so the pad has read it, then let go.
        if (step_ == steps_ + 1) return;
        scene.queueInput({InputEvent::Kind::PointerUp, to_, {}});
        shot_ = false;
        sinceShot_ = 0;
        // The pad stays up until the first ball has left; don't take it for a new turn.
        wait_ = 20;
    }

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float realIn(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

    static constexpr long kRecallAfterFrames = 12 * 60;

    std::mt19937 rng_;
    std::string pending_;
    int wait_ = 0;
    long sinceShot_ = 0;
    bool shot_ = false;
    Vec2 from_{}, to_{};
    int step_ = 0, steps_ = 0;
};

}  // namespace

std::function<void(Scene&)> makeAutoplay(std::uint32_t seed) {
    auto bot = std::make_shared<Bot>(seed);
    return [bot](Scene& scene) { (*bot)(scene); };
}

}  // namespace salvo
