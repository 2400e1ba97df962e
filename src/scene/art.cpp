/*
 * Builds the game's pictures from distance fields: a field is negative inside its shape, and
 * painting fills that area with one colour or with a colour computed per point. Each builder makes
 * its own canvas, works from back to front and returns the picture, so the order of paint and
 * erase calls decides what covers what. The builders share no mutable state. makeArt() ties names
 * to builder calls; ball() picks its look by number and icon() by name, and two icons finish with
 * the x2 badge.
 */
#include "scene/art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "scene/raster.h"

namespace salvo {

namespace {

using namespace raster;

// --- Small stroke glyphs for the x2 / x3 badges --------------------------------------------

/// Maps a unit box (y down) onto a rectangle of the picture.
struct GlyphBox {
    // The two axes scale separately, so a circle in the unit box can come out as an ellipse.
    Point origin, size;
    Point operator()(float u, float v) const { return {origin.x + u * size.x, origin.y + v * size.y}; }
    std::vector<Point> map(const std::vector<Point>& unit) const {
        std::vector<Point> out;
        for (Point p : unit) out.push_back((*this)(p.x, p.y));
        return out;
    }
};

void glyphX(Canvas& c, GlyphBox b, float hw, Rgba col) {
    c.paint(unite(stroke({b(0.1f, 0.35f), b(0.9f, 1)}, hw), stroke({b(0.9f, 0.35f), b(0.1f, 1)}, hw)), col);
}
void glyph2(Canvas& c, GlyphBox b, float hw, Rgba col) {
    // With y down, angles grow clockwise: the arc runs from the left over the top to 20 degrees
    // past the right. The two points added after it draw the diagonal and the base. In a 14 x 26
    // box the 0.3 radius becomes 4.2 across and 7.8 down.
    std::vector<Point> pts = b.map(arc({0.5f, 0.3f}, 0.3f, 180, 380, 16));
    pts.push_back(b(0.1f, 1));
    pts.push_back(b(0.95f, 1));
    c.paint(stroke(pts, hw), col);
}

/// The "x2" badge in a corner of an icon, with a dark outline so it reads over the glyph.
void badgeX2(Canvas& c) {
    // Call this after the icon's own shape is painted, since erasing clears only what is already
    // there.
    GlyphBox x{{34, 36}, {12, 24}}, two{{47, 34}, {14, 26}};
    Rgba white = grey(1);
    // Clear a little room around the badge first.
    c.erase(unite(stroke({x(0.1f, 0.35f), x(0.9f, 1)}, 5.5f), stroke({x(0.9f, 0.35f), x(0.1f, 1)}, 5.5f)));
    // The same outline as in glyph2(), so the two must change together. It is erased before either
    // glyph is painted: the x ends at 44.8 and this base starts at 48.4, close enough for the wide
    // erasing stroke to cut into a finished x.
    std::vector<Point> pts = two.map(arc({0.5f, 0.3f}, 0.3f, 180, 380, 16));
    pts.push_back(two(0.1f, 1));
    pts.push_back(two(0.95f, 1));
    c.erase(stroke(pts, 5.5f));
    glyphX(c, x, 2.6f, white);
    glyph2(c, two, 2.6f, white);
}

// --- Pictures ------------------------------------------------------------------------------

Picture block() {
    Canvas c(96, 96);
    Sdf body = roundBox({48, 48}, {45, 45}, 16);
    // The two factors multiply: at y 93, the bottom edge, the light gives about 0.86 and the rim
    // 0.82, so the grey is about 0.71.
    c.paint(body, [&](Point p) {
        float v = 1 - 0.14f * (p.y / 96);         // a soft top light
        float rim = body(p) > -4 ? 0.82f : 1.0f;  // a darker edge keeps neighbours apart
        return grey(v * rim);
    });
    return c.picture();
}

constexpr Point kBallCentre{32, 32};
constexpr float kBallRadius = 30;

/// Sphere-like shading: darker toward the rim, a highlight up and to the left.
Rgba shadeBall(Rgba base, Point p) {
    float d = len(p - kBallCentre) / kBallRadius;
    // The base colour is untouched within 45% of the radius and falls to 70% at the rim.
    float k = 1 - 0.3f * smoothstep(0.45f, 1.0f, d);
    Rgba c = scaled(base, k);
    // The highlight is strongest at (23, 21) and gone 9 pixels away. It mixes in at most 55%
    // white, so the skin's colour still shows, and it takes the base's alpha.
    float h = 1 - smoothstep(0, 9, len(p - Point{23, 21}));
    return mix(c, grey(1, base.a), 0.55f * h);
}

// Any number without its own case gets the planet, which is how skin 7 is drawn.
Picture ball(int skin) {
    Canvas c(64, 64);
    Sdf disc = circle(kBallCentre, kBallRadius);
    switch (skin) {
        case 0:  // solid white
            c.paint(disc, [](Point p) { return shadeBall(grey(1), p); });
            break;
        case 1:  // striped, like a pool ball
            c.paint(disc, [](Point p) {
                Rgba base = std::abs(p.y - 32) < 10 ? rgb(232, 58, 58) : grey(1);
                return shadeBall(base, p);
            });
            break;
        case 2:  // ringed target
            c.paint(disc, [](Point p) {
                // Bands are 6.5 pixels wide and the even ones orange: distance 10 is band 1,
                // white, and the rim from 26 outwards is band 4, orange again.
                int band = static_cast<int>(len(p - kBallCentre) / 6.5f);
                return shadeBall(band % 2 == 0 ? rgb(255, 140, 20) : grey(1), p);
            });
            break;
        case 3: {  // star
            c.paint(disc, [](Point p) { return shadeBall(rgb(40, 92, 220), p); });
            c.paint(polygon(starPoints({32, 33}, 21, 8.5f)), rgb(255, 222, 50));
            break;
        }
        case 4:  // checker
            c.paint(disc, [](Point p) {
                // Cells are counted from the picture's corner, not the ball's centre: (32, 32)
                // gives 3 + 3, even and dark; (45, 32) gives 4 + 3, odd and light.
                bool dark = (static_cast<int>(p.x / 10) + static_cast<int>(p.y / 10)) % 2 == 0;
                return shadeBall(dark ? grey(0.12f) : grey(0.96f), p);
            });
            break;
        case 5:  // glow: a bright core fading out into cyan
            c.paint(disc, [](Point p) {
                float d = len(p - kBallCentre);
                Rgba col = mix(grey(1), rgb(60, 220, 255), smoothstep(4, 18, d));
                // Alpha falls from 1 at 17 pixels to 0 at the disc's edge, so the glow has no
                // outline; shadeBall() is left out because its dark rim would work against that.
                col.a = 1 - smoothstep(17, kBallRadius, d);
                return col;
            });
            break;
        case 6: {  // eye
            c.paint(disc, [](Point p) { return shadeBall(grey(0.97f), p); });
            c.paint(circle({33, 33}, 14), [](Point p) {
                float d = len(p - Point{33, 33});
                return mix(rgb(40, 170, 130), rgb(10, 80, 60), smoothstep(8, 14, d));
            });
            c.paint(circle({33, 33}, 6.5f), grey(0.05f));
            c.paint(circle({29, 29}, 3), grey(1));
            break;
        }
        default: {  // planet with a ring
            // The ring is an ellipse; its distance is the ellipse field over its gradient.
            auto ellipseRing = [](Point p) {
                // Stretching y by 3.2 turns the ellipse into a circle of radius 27, so the ring
                // reaches 27 pixels sideways but only about 8.4 up and down.
                float dx = p.x - 32, dy = (p.y - 33) * 3.2f;
                // The floor keeps l from being a zero divisor at the exact centre.
                float l = std::max(std::sqrt(dx * dx + dy * dy), 1e-3f);
                // This is 1 at the ring's left and right ends and 3.2 at its top and bottom.
                // Dividing by it brings the field back to roughly pixel distances, so the band
                // keeps an even thickness all round.
                float grad = std::sqrt(dx * dx + dy * 3.2f * dy * 3.2f) / l;
                return std::abs((l - 27) / grad) - 2.6f;
            };
            Rgba ringCol = rgb(235, 215, 160);
            // The far half goes down first, the planet covers its middle, and the near half is
            // painted last to pass in front.
            c.paint(intersect(ellipseRing, halfPlaneAbove(33)), ringCol);
            c.paint(circle({32, 33}, 19), [](Point p) {
                // Bands are 5 pixels high, counted from the planet's top at y 14.
                bool band = static_cast<int>((p.y - 14) / 5) % 2 == 0;
                Rgba base = band ? rgb(222, 140, 62) : rgb(190, 100, 48);
                float d = len(p - Point{32, 33}) / 19;
                return scaled(base, 1 - 0.35f * smoothstep(0.4f, 1, d));
            });
            c.paint(intersect(ellipseRing, halfPlaneBelow(33)), ringCol);
            break;
        }
    }
    return c.picture();
}

// The pickup's face stays upright and reads "+1"; its dotted ring (pickup_ring) is what spins.
Picture pickup() {
    Canvas c(64, 64);
    Rgba green = rgb(96, 232, 128);
    c.paint(circle({32, 32}, 24), rgb(96, 232, 128, 0.18f));
    // Joining the strokes into one shape paints their crossing once, with no seam between the
    // arms.
    c.paint(unite(stroke({{22, 24}, {22, 40}}, 3.2f), stroke({{14, 32}, {30, 32}}, 3.2f)), green);
    c.paint(unite(stroke({{37, 25}, {42, 20}, {42, 44}}, 3.2f), stroke({{36, 44}, {48, 44}}, 3.2f)), green);
    return c.picture();
}

Picture pickupRing() {
    Canvas c(64, 64);
    Rgba green = rgb(96, 232, 128);
    c.paint(ring({32, 32}, 27, 2.5f), green);
    for (int i = 0; i < 4; ++i) {
        float a = static_cast<float>(i) * 1.5707963f;
        // The dots make the spin visible, as a plain ring looks the same at every angle. They
        // reach 27 + 4.5 = 31.5 pixels from the centre, just inside the picture's half-size of 32.
        c.paint(circle({32 + 27 * std::cos(a), 32 + 27 * std::sin(a)}, 4.5f), green);
    }
    return c.picture();
}

Picture trailDot() {
    Canvas c(64, 64);
    c.paint(circle({32, 32}, 31), [](Point p) {
        float t = 1 - clamp01(len(p - Point{32, 32}) / 31);
        // Squaring makes the fade soft: halfway out t is 0.5 and alpha 0.25.
        return grey(1, t * t);
    });
    return c.picture();
}

Picture aimArrow() {
    Canvas c(128, 64);
    // The shaft runs on to x 92, past the head's back edge at 86, so the two join without a gap.
    c.paint(unite(stroke({{10, 32}, {92, 32}}, 5), polygon({{86, 12}, {124, 32}, {86, 52}})), grey(1));
    return c.picture();
}

// The name selects the glyph; a name that matches no branch returns a canvas with nothing painted
// on it.
Picture icon(const std::string& name) {
    Canvas c(64, 64);
    Rgba white = grey(1);
    if (name == "icon_pause") {
        c.paint(unite(roundBox({22, 32}, {6.5f, 21}, 3), roundBox({42, 32}, {6.5f, 21}, 3)), white);
    } else if (name == "icon_sound_on" || name == "icon_sound_off") {
        // Both sound icons share this speaker and differ only in what is drawn to its right.
        c.paint(polygon({{8, 24}, {20, 24}, {34, 11}, {34, 53}, {20, 40}, {8, 40}}), white);
        if (name == "icon_sound_on") {
            c.paint(stroke(arc({32, 32}, 11, -48, 48, 12), 2.8f), white);
            c.paint(stroke(arc({32, 32}, 20, -50, 50, 16), 2.8f), white);
        } else {
            c.paint(unite(stroke({{41, 24}, {56, 40}}, 3.2f), stroke({{56, 24}, {41, 40}}, 3.2f)), white);
        }
    } else if (name == "icon_atkx2") {
        c.paint(polygon({{30, 3}, {8, 34}, {21, 34}, {14, 60}, {38, 24}, {25, 24}, {36, 3}}), white);
        badgeX2(c);
    } else if (name == "icon_sx2") {
        c.paint(circle({18, 22}, 13), white);
        // Erasing a slightly larger disc first leaves a gap of 2.5 pixels between the front ball
        // and the one behind it.
        c.erase(circle({32, 28}, 15.5f));
        c.paint(circle({32, 28}, 13), white);
        badgeX2(c);
    } else if (name == "icon_speed") {
        // The chevrons are 15 pixels wide and 15 apart, so each tip is level with the start of the
        // next.
        for (float x : {8.0f, 23.0f, 38.0f}) c.paint(stroke({{x, 15}, {x + 15, 32}, {x, 49}}, 4), white);
    } else if (name == "icon_size") {
        c.paint(circle({32, 32}, 11), white);
        c.paint(stroke({{41, 23}, {54, 10}}, 2.8f), white);
        c.paint(stroke({{44, 10}, {54, 10}, {54, 20}}, 2.8f), white);
        c.paint(stroke({{23, 41}, {10, 54}}, 2.8f), white);
        c.paint(stroke({{10, 44}, {10, 54}, {20, 54}}, 2.8f), white);
    } else if (name == "icon_recall") {
        Point centre{32, 34};
        float r = 18, end = 300;
        c.paint(stroke(arc(centre, r, 20, end, 28), 4), white);
        float a = end * 3.14159265f / 180;
        // At the arc's end, n points outward and t along the direction of travel. At 300 degrees
        // the end lies near (41, 18.4); the head's point goes 11 pixels further along t, and its
        // base spans 9 to either side along n, set 2 back to overlap the stroke.
        Point n{std::cos(a), std::sin(a)}, t{-std::sin(a), std::cos(a)};
        Point tip = centre + n * r;
        c.paint(polygon({tip + t * 11, tip + n * 9 - t * 2, tip - n * 9 - t * 2}), white);
    } else if (name == "icon_home") {
        c.paint(polygon({{32, 7}, {59, 32}, {51, 32}, {51, 57}, {13, 57}, {13, 32}, {5, 32}}), white);
        // The door reaches y 58, just past the wall's foot at 57, so it opens at the bottom.
        c.erase(roundBox({32, 48}, {6, 10}, 2));
    } else if (name == "icon_play") {
        c.paint(polygon({{19, 10}, {54, 32}, {19, 54}}), white);
    } else if (name == "icon_leaderboard") {
        // The bars share a foot at y 55, so a new height needs a matching centre: 41 + 14, 33 + 22
        // and 45 + 10.
        c.paint(roundBox({15, 41}, {7, 14}, 2), white);
        c.paint(roundBox({32, 33}, {7, 22}, 2), white);
        c.paint(roundBox({49, 45}, {7, 10}, 2), white);
    } else if (name == "icon_skins") {
        c.paint(polygon({{22, 8},
                         {27, 8},
                         {32, 13},
                         {37, 8},
                         {42, 8},
                         {59, 21},
                         {52, 31},
                         {46, 27},
                         {46, 56},
                         {18, 56},
                         {18, 27},
                         {12, 31},
                         {5, 21}}),
                white);
    } else if (name == "icon_video") {
        // A film frame with a play mark: "watch a video".
        c.paint(roundBox({32, 32}, {27, 20}, 5), white);
        c.erase(polygon({{25, 20}, {44, 32}, {25, 44}}));
    } else if (name == "icon_store") {
        // A shopping bag: another game's store page.
        c.paint(stroke(arc({32, 24}, 10, 180, 360, 14), 3.4f), white);
        c.paint(polygon({{12, 24}, {52, 24}, {56, 58}, {8, 58}}), white);
        c.erase(polygon({{28, 33}, {40, 41}, {28, 49}}));
    } else if (name == "icon_player") {
        c.paint(circle({32, 21}, 12), white);
        // The shoulders are the top of a large circle, cut flat at y 58.
        c.paint(intersect(circle({32, 64}, 25), halfPlaneAbove(58)), white);
    } else if (name == "icon_back") {
        c.paint(stroke({{26, 16}, {10, 32}, {26, 48}}, 4.2f), white);
        c.paint(stroke({{12, 32}, {54, 32}}, 4.2f), white);
    } else if (name == "icon_star") {
        c.paint(polygon(starPoints({32, 34}, 29, 12)), white);
    } else if (name == "lock") {
        std::vector<Point> shackle = arc({32, 26}, 12, 180, 360, 16);
        // The arc starts at its left end, so the left leg goes in front of it and the right leg
        // after. Both legs run to y 34, below the body's top at 31, so the body hides their ends.
        shackle.insert(shackle.begin(), Point{20, 34});
        shackle.push_back({44, 34});
        c.paint(stroke(shackle, 3.8f), white);
        c.paint(roundBox({32, 45}, {19, 14}, 4), white);
        c.erase(unite(circle({32, 42}, 4.2f), stroke({{32, 42}, {32, 51}}, 2)));
    }
    return c.picture();
}

Picture background() {
    Canvas c(128, 128);
    // A field of -100 everywhere puts every pixel well inside the shape, so the whole canvas is
    // filled with no soft edge.
    c.paint([](Point) { return -100.0f; },
            [](Point p) {
                Rgba col = mix(rgb(30, 34, 54), rgb(14, 16, 28), p.y / 128);
                bool line = static_cast<int>(p.x) % 16 == 0 || static_cast<int>(p.y) % 16 == 0;
                if (line) col = mix(col, rgb(90, 100, 150), 0.12f);
                float dx = p.x / 64 - 1, dy = p.y / 64 - 1;
                // The darkening starts away from the centre and is capped at 18%: a corner gives 2
                // - 0.3, clamped to 1, hence a factor of 0.82.
                return scaled(col, 1 - 0.18f * clamp01(dx * dx + dy * dy - 0.3f));
            });
    return c.picture();
}

Picture panel() {
    Canvas c(96, 96);
    Sdf body = roundBox({48, 48}, {46, 46}, 14);
    c.paint(body, [&](Point p) { return grey(body(p) > -3 ? 0.84f : 1.0f); });
    return c.picture();
}

Picture button() {
    Canvas c(128, 64);
    Sdf body = roundBox({64, 32}, {62, 30}, 14);
    c.paint(body, [](Point p) {
        // The face is three flat tones split at y 18 and 50, with no blending between them.
        if (p.y > 50) return grey(0.72f);  // the lower lip
        return grey(p.y < 18 ? 1.0f : 0.94f);
    });
    return c.picture();
}

}  // namespace

void makeArt(Art& art) {
    art.add("block", [] { return block(); });
    // Launcher and ball pictures of one number come from the same call, so they match. Raising the
    // skin count without adding a case to ball() would repeat the planet.
    for (int i = 0; i < kBallSkinCount; ++i) {
        art.add("launcher" + std::to_string(i), [i] { return ball(i); });
        art.add("ball" + std::to_string(i), [i] { return ball(i); });
    }
    art.add("pickup", [] { return pickup(); });
    art.add("pickup_ring", [] { return pickupRing(); });
    art.add("trail", [] { return trailDot(); });
    art.add("aim_arrow", [] { return aimArrow(); });
    // A new icon needs its name here and a branch in icon(). Each callback holds its own copy of
    // the name, so it doesn't depend on the loop variable.
    for (const char* name : {"icon_pause", "icon_sound_on", "icon_sound_off", "icon_atkx2", "icon_sx2", "icon_speed",
                             "icon_size", "icon_recall", "icon_home", "icon_play", "icon_leaderboard", "icon_skins",
                             "icon_star", "lock", "icon_video", "icon_store", "icon_player", "icon_back"})
        art.add(name, [name = std::string(name)] { return icon(name); });
    art.add("background", [] { return background(); });
    art.add("panel", [] { return panel(); });
    art.add("button", [] { return button(); });
}

}  // namespace salvo
