/*
 * Builds pictures in memory by combining distance functions and painting them onto a canvas of
 * straight-alpha floats. Shape helpers return `Sdf` closures that hold copies of their inputs, so
 * they nest freely through `unite` and `intersect` and outlive the arguments they were made from.
 * `Canvas::paint` asks the shape for a distance and the `Shade` for a colour at the pixel centre,
 * then blends over earlier paint, so the order of `paint` and `erase` calls decides the result.
 * `picture` comes last: it fills in the colours of transparent pixels and packs everything into
 * 32-bit values.
 */
#pragma once
// A small shape rasteriser for pictures drawn in memory: signed distance shapes painted with
// antialiased edges onto an RGBA canvas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/draw.h"

namespace salvo::raster {

// Pictures are drawn from signed distances (negative inside, in pixels): coverage of a pixel is
// its distance clamped to one pixel across the edge, which gives antialiased outlines for free.

struct Point {
    float x = 0, y = 0;
    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend Point operator*(Point a, float s) { return {a.x * s, a.y * s}; }
};
inline float dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline float len(Point a) { return std::sqrt(dot(a, a)); }

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;  // 0..1, straight alpha
};
inline Rgba rgb(int r, int g, int b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
inline Rgba grey(float v, float a = 1) { return {v, v, v, a}; }
// `t` is not clamped, so values outside 0..1 extrapolate past either colour; alpha is interpolated
// along with the channels.
inline Rgba mix(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
// Alpha stays as it is. With `k` above 1 a channel may pass 1; nothing clamps it until
// `Canvas::picture` converts to bytes.
inline Rgba scaled(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// The edges must differ, because their difference is the divisor. Giving them in reverse makes a
// falling ramp: with e0 = 2, e1 = 0 and x = 0.5, t is 0.75 and the result about 0.84.
inline float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

using Sdf = std::function<float(Point)>;
using Shade = std::function<Rgba(Point)>;

inline Sdf circle(Point c, float r) {
    return [=](Point p) { return len(p - c) - r; };
}
// Folding the distance around the circle line leaves a band centred on it: r = 10 with halfWidth =
// 2 covers radii 8 to 12.
inline Sdf ring(Point c, float r, float halfWidth) {
    return [=](Point p) { return std::abs(len(p - c) - r) - halfWidth; };
}
// `half` is the full half-size, corners included: the box is first shrunk by `r`, and subtracting
// `r` at the end grows it back with round corners. With half 10 x 10 and r = 4, the offset (10, 0)
// gives q = (4, -6) and distance 0, while the corner (10, 10) gives about 1.66, outside. Keep `r`
// within the smaller half-size.
inline Sdf roundBox(Point c, Point half, float r) {
    return [=](Point p) {
        Point q{std::abs(p.x - c.x) - half.x + r, std::abs(p.y - c.y) - half.y + r};
        Point outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
        return len(outside) + std::min(std::max(q.x, q.y), 0.0f) - r;
    };
}
inline float segmentDistance(Point p, Point a, Point b) {
    Point pa = p - a, ba = b - a;
    // Clamping the projection makes points beyond an end measure to that end, which gives strokes
    // their round caps. The small floor avoids dividing by zero when both ends coincide; h is then
    // 0 and the distance is to `a`.
    float h = clamp01(dot(pa, ba) / std::max(dot(ba, ba), 1e-6f));
    return len(pa - ba * h);
}
/// A round-capped stroke along a polyline.
inline Sdf stroke(std::vector<Point> pts, float halfWidth) {
    return [pts = std::move(pts), halfWidth](Point p) {
        // With fewer than two points the loop never runs and the huge start value remains, so such
        // a stroke covers no pixel.
        float d = 1e9f;
        for (std::size_t i = 1; i < pts.size(); ++i) d = std::min(d, segmentDistance(p, pts[i - 1], pts[i]));
        return d - halfWidth;
    };
}
// Needs at least one vertex, and neighbouring vertices must differ since each edge's squared
// length is a divisor. The outline closes itself, so the first point need not be repeated at the
// end.
inline Sdf polygon(std::vector<Point> v) {
    return [v = std::move(v)](Point p) {
        // Held as a squared distance throughout, so a single square root at the end is enough.
        float d = dot(p - v[0], p - v[0]);
        float s = 1;
        // `j` trails `i` by one and starts at the last vertex, so the first edge handled is the
        // closing one.
        for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            Point e = v[j] - v[i], w = p - v[i];
            Point b = w - e * clamp01(dot(w, e) / dot(e, e));
            d = std::min(d, dot(b, b));
            // Even-odd test: the sign flips at each edge crossed at this height, and an odd number
            // of flips means inside. Pairing >= with < keeps a vertex shared by two edges from
            // being counted twice.
            bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}
inline Sdf unite(Sdf a, Sdf b) {
    return [=](Point p) { return std::min(a(p), b(p)); };
}
// The larger distance wins, so a point is inside only if it is inside both; intersecting with a
// half plane cuts a shape off at a height.
inline Sdf intersect(Sdf a, Sdf b) {
    return [=](Point p) { return std::max(a(p), b(p)); };
}
inline Sdf halfPlaneAbove(float y) {  // y grows downwards in pictures
    return [=](Point p) { return p.y - y; };
}
inline Sdf halfPlaneBelow(float y) {
    return [=](Point p) { return y - p.y; };
}

/// Points on a circular arc; angles in degrees, y down (90 is straight down).
inline std::vector<Point> arc(Point c, float r, float fromDeg, float toDeg, int steps = 24) {
    std::vector<Point> out;
    // Both ends are included, giving steps + 1 points: 0 to 180 degrees in 24 steps yields 25
    // points 7.5 degrees apart. `steps` must be positive, as it is a divisor.
    for (int i = 0; i <= steps; ++i) {
        float a = (fromDeg + (toDeg - fromDeg) * static_cast<float>(i) / steps) * 3.14159265f / 180;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return out;
}
inline std::vector<Point> starPoints(Point c, float outer, float inner, int points = 5) {
    std::vector<Point> v;
    for (int i = 0; i < points * 2; ++i) {
        // Starts straight up and alternates outer and inner radius; five points give ten vertices
        // 36 degrees apart, the second at -54 degrees.
        float a = (-90 + 180.0f * static_cast<float>(i) / points) * 3.14159265f / 180;
        float r = i % 2 == 0 ? outer : inner;
        v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return v;
}

// Row-major pixels that start fully transparent. Colours are kept unmultiplied by alpha, so
// `erase` can thin a pixel without darkening it.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h)) {}

    void paint(const Sdf& shape, const Shade& shade) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                Point p{x + 0.5f, y + 0.5f};
                // A centre exactly on the edge gets 0.5; half a pixel inside gives full cover and
                // half a pixel outside none. The shade is not called for uncovered pixels.
                float cover = clamp01(0.5f - shape(p));
                if (cover <= 0) continue;
                Rgba s = shade(p);
                s.a *= cover;
                over(at(x, y), s);
            }
    }
    void paint(const Sdf& shape, Rgba colour) {
        paint(shape, [=](Point) { return colour; });
    }
    /// Cuts the shape out of what is drawn so far.
    void erase(const Sdf& shape) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) at(x, y).a *= 1 - clamp01(0.5f - shape({x + 0.5f, y + 0.5f}));
    }

    // Not const, because the bleeding writes into the canvas. Those pixels keep alpha 0, so
    // painting may go on afterwards: `over` gives their colour no weight.
    Picture picture() {
        bleed();
        Picture pic;
        pic.width = w_;
        pic.height = h_;
        pic.pixels.reserve(px_.size());
        auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(clamp01(v) * 255)); };
        // Packed as 0xAARRGGBB, row by row from the top: opaque red becomes 0xFFFF0000.
        for (const Rgba& c : px_) pic.pixels.push_back(byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b));
        return pic;
    }

private:
    Rgba& at(int x, int y) { return px_[static_cast<std::size_t>(y * w_ + x)]; }

    // Source-over for straight alpha: colours are weighted by alpha, then divided by the combined
    // alpha. White at 0.5 over opaque black gives alpha 1 and grey 0.5. The early return avoids
    // dividing by zero when both are transparent.
    static void over(Rgba& d, Rgba s) {
        float a = s.a + d.a * (1 - s.a);
        if (a <= 0) return;
        float kd = d.a * (1 - s.a);
        d = {(s.r * s.a + d.r * kd) / a, (s.g * s.a + d.g * kd) / a, (s.b * s.a + d.b * kd) / a, a};
    }

    // Fully transparent pixels take their neighbours' colour, so a scaled (filtered) picture
    // does not grow a dark fringe from the black behind its edges.
    void bleed() {
        std::vector<bool> known(px_.size());
        for (std::size_t i = 0; i < px_.size(); ++i) known[i] = px_[i].a > 0;
        for (int pass = 0; pass < 4; ++pass) {
            // Newly filled pixels are marked in a copy, so a pass reads only what was known before
            // it. Colour thus spreads exactly one pixel per pass, whatever the scan order, and at
            // most four in all.
            std::vector<bool> next = known;
            for (int y = 0; y < h_; ++y)
                for (int x = 0; x < w_; ++x) {
                    std::size_t i = static_cast<std::size_t>(y * w_ + x);
                    if (known[i]) continue;
                    float r = 0, g = 0, b = 0;
                    int n = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            int nx = x + dx, ny = y + dy;
                            if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) continue;
                            std::size_t j = static_cast<std::size_t>(ny * w_ + nx);
                            if (!known[j]) continue;
                            r += px_[j].r, g += px_[j].g, b += px_[j].b;
                            ++n;
                        }
                    if (n == 0) continue;
                    // Alpha stays 0: the pixel gains a colour for filtering but remains invisible.
                    px_[i] = {r / n, g / n, b / n, 0};
                    next[i] = true;
                }
            known = std::move(next);
        }
    }

    int w_, h_;
    std::vector<Rgba> px_;
};

}  // namespace salvo::raster
