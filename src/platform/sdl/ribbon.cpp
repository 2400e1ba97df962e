#include "platform/sdl/ribbon.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/sdl/pixels.h"

namespace salvo::sdl {

namespace {

// SDL keeps triangle corners in fixed point with one fractional bit, so that pixel centres are whole.
constexpr int kFixedBits = 1;
// Far beyond any screen; keeps float-to-int conversion defined and the 64-bit edge sums from overflowing.
constexpr float kFarPx = 1 << 24;

struct Point {
    std::int64_t x, y;
};

std::int64_t cross(Point a, Point b, std::int64_t cx, std::int64_t cy) {
    return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

bool topLeft(Point a, Point b, bool clockwise) {
    if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

// Whole pixels truncated towards zero, as SDL's software renderer takes them.
Point snap(const SDL_FPoint& p) {
    auto px = [](float v) { return static_cast<std::int64_t>(std::clamp(v, -kFarPx, kFarPx)) << kFixedBits; };
    return {px(p.x), px(p.y)};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {  // b > 0
    std::int64_t q = a / b;
    return q - (a % b != 0 && a < 0);
}

/// floor(m / d) for a numerator that moves by a fixed step, kept as quotient and remainder (d > 0).
struct Stepper {
    std::int64_t q = 0, r = 0, dq = 0, dr = 0, d = 1;
    Stepper() = default;
    Stepper(std::int64_t m, std::int64_t step, std::int64_t divisor)
        : q(floorDiv(m, divisor)), dq(floorDiv(step, divisor)), d(divisor) {
        r = m - q * d;
        dr = step - dq * d;
    }
    void next() {
        q += dq;
        r += dr;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
};

/// A non-negative sum over a positive divisor, in 32 bits when it fits: the common case, and far quicker.
std::int64_t quotient(std::int64_t sum, std::int64_t d, std::int64_t& rest) {
    if (((sum | d) >> 31) == 0) {
        const auto a = static_cast<std::uint32_t>(sum), b = static_cast<std::uint32_t>(d);
        rest = a % b;
        return a / b;
    }
    rest = sum % d;
    return sum / d;
}

void fillTriangle(const PixelTarget& t, Point d0, Point d1, Point d2, SDL_Color c0, SDL_Color c1, SDL_Color c2) {
    std::int64_t area = cross(d0, d1, d2.x, d2.y);
    if (area == 0) return;
    const bool uniform = c0.r == c1.r && c0.g == c1.g && c0.b == c1.b && c0.a == c1.a && c1.r == c2.r && c1.g == c2.g &&
                         c1.b == c2.b && c1.a == c2.a;
    if (uniform && c0.a == 0) return;
    const std::int64_t minX = std::min({d0.x, d1.x, d2.x}) >> kFixedBits;
    const std::int64_t maxX = std::max({d0.x, d1.x, d2.x}) >> kFixedBits;
    const std::int64_t minY = std::min({d0.y, d1.y, d2.y}) >> kFixedBits;
    const std::int64_t maxY = std::max({d0.y, d1.y, d2.y}) >> kFixedBits;
    // Pixels [min, max) of the corners' box, inside the clip.
    const std::int64_t x0 = std::max<std::int64_t>(minX, t.clip.x);
    const std::int64_t x1 = std::min<std::int64_t>(maxX, t.clip.x + t.clip.w);
    const std::int64_t y0 = std::max<std::int64_t>(minY, t.clip.y);
    const std::int64_t y1 = std::min<std::int64_t>(maxY, t.clip.y + t.clip.h);
    if (x0 >= x1 || y0 >= y1) return;

    const bool clockwise = area > 0;
    const std::int64_t sign = clockwise ? 1 : -1;
    area = std::abs(area);
    // Edge functions, stepped by a pixel across (s) and down (v); w at the centre of the box's first pixel.
    const std::int64_t s[3] = {sign * ((d1.y - d2.y) << kFixedBits), sign * ((d2.y - d0.y) << kFixedBits),
                               sign * ((d0.y - d1.y) << kFixedBits)};
    const std::int64_t v[3] = {sign * ((d2.x - d1.x) << kFixedBits), sign * ((d0.x - d2.x) << kFixedBits),
                               sign * ((d1.x - d0.x) << kFixedBits)};
    const std::int64_t px = (x0 << kFixedBits) + 1, py = (y0 << kFixedBits) + 1;
    std::int64_t row[3] = {sign * cross(d1, d2, px, py), sign * cross(d2, d0, px, py), sign * cross(d0, d1, px, py)};
    const std::int64_t bias[3] = {topLeft(d1, d2, clockwise) ? 0 : -1, topLeft(d2, d0, clockwise) ? 0 : -1,
                                  topLeft(d0, d1, clockwise) ? 0 : -1};
    // A pixel x of a row is inside an edge when m + x * s >= 0, m = w + bias: x from -floor(m / s) on
    // when s > 0, up to floor(m / -s) when s < 0. Each bound is stepped from row to row.
    Stepper bound[3];
    for (int e = 0; e < 3; ++e)
        if (s[e] != 0) bound[e] = Stepper(row[e] + bias[e], v[e], std::abs(s[e]));

    const std::uint32_t flat = static_cast<std::uint32_t>(c0.a) << 24 | static_cast<std::uint32_t>(c0.r) << 16 |
                               static_cast<std::uint32_t>(c0.g) << 8 | c0.b;
    const std::uint8_t SDL_Color::*fields[4] = {&SDL_Color::a, &SDL_Color::r, &SDL_Color::g, &SDL_Color::b};
    std::int64_t weight[4][3];  // each channel's value at each corner
    Stepper across[4];          // each channel's step along a row, over the area
    for (int k = 0; k < 4; ++k) {
        weight[k][0] = c0.*fields[k], weight[k][1] = c1.*fields[k], weight[k][2] = c2.*fields[k];
        across[k] = Stepper(0, s[0] * weight[k][0] + s[1] * weight[k][1] + s[2] * weight[k][2], area);
    }

    const std::int64_t width = x1 - x0;
    // The target is far larger than the cache and a ribbon's rows are far apart in it: ask for them all
    // at once rather than waiting on each in turn.
    for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; x += 16) __builtin_prefetch(t.pixels + y * t.pitch + x, 1);
    for (std::int64_t y = y0; y < y1; ++y) {
        std::int64_t lo = 0, hi = width - 1;
        for (int e = 0; e < 3; ++e) {
            if (s[e] > 0)
                lo = std::max(lo, -bound[e].q);
            else if (s[e] < 0)
                hi = std::min(hi, bound[e].q);
            else if (row[e] + bias[e] < 0)
                hi = -1;
        }
        if (lo <= hi) {
            std::uint32_t* out = t.pixels + y * t.pitch + x0;
            if (uniform) {
                for (std::int64_t x = lo; x <= hi; ++x) out[x] = blendPixel(flat, out[x]);
            } else {
                const std::int64_t w0 = row[0] + lo * s[0], w1 = row[1] + lo * s[1], w2 = row[2] + lo * s[2];
                Stepper ch[4];
                for (int k = 0; k < 4; ++k) {
                    // Sums inside the triangle are never negative.
                    ch[k] = across[k];
                    ch[k].q = quotient(w0 * weight[k][0] + w1 * weight[k][1] + w2 * weight[k][2], area, ch[k].r);
                }
                for (std::int64_t x = lo;; ++x) {
                    const auto src = static_cast<std::uint32_t>(ch[0].q << 24 | ch[1].q << 16 | ch[2].q << 8 | ch[3].q);
                    out[x] = blendPixel(src, out[x]);
                    if (x == hi) break;
                    for (Stepper& c : ch) c.next();
                }
            }
        }
        for (int e = 0; e < 3; ++e) {
            row[e] += v[e];
            if (s[e] != 0) bound[e].next();
        }
    }
}

}  // namespace

bool drawTriangles(SDL_Renderer* renderer, SDL_Surface* target, const SDL_Vertex* vertices, int vertexCount,
                   const int* indices, int indexCount) {
    PixelTarget t;
    if (!pixelTarget(renderer, target, t, SDL_BLENDMODE_BLEND)) return false;
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] < 0 || indices[i] >= vertexCount) return false;

    auto xy = [&](int k) { return vertices[k].position; };
    auto triangle = [&](const int* k) {
        fillTriangle(t, snap(xy(k[0])), snap(xy(k[1])), snap(xy(k[2])), vertices[k[0]].color, vertices[k[1]].color,
                     vertices[k[2]].color);
    };
    auto sameColor = [&](int a, int b) {
        const SDL_Color &p = vertices[a].color, &q = vertices[b].color;
        return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
    };

    // SDL pairs each triangle with the one before it; a pair that makes an upright rectangle of one
    // colour is filled as a rectangle, with its own blend.
    int prev[3] = {-1, -1, -1};
    for (int i = 0; i + 2 < indexCount; i += 3) {
        const int k[3] = {indices[i], indices[i + 1], indices[i + 2]};
        if (prev[0] == -1) {
            std::copy(k, k + 3, prev);
            continue;
        }
        int shared = 0;
        for (int p : prev) shared += (p == k[0] || p == k[1] || p == k[2]);
        bool quad = shared == 2;
        int A = -1, B = -1, C = -1, C2 = -1;
        if (quad) {
            const SDL_FPoint p0 = xy(k[0]), p1 = xy(k[1]), p2 = xy(k[2]);
            if (p0.x <= p1.x && p0.y <= p1.y)
                A = (p0.x <= p2.x && p0.y <= p2.y) ? k[0] : k[2];
            else
                A = (p1.x <= p2.x && p1.y <= p2.y) ? k[1] : k[2];
            if (p0.x >= p1.x && p0.y >= p1.y)
                B = (p0.x >= p2.x && p0.y >= p2.y) ? k[0] : k[2];
            else
                B = (p1.x >= p2.x && p1.y >= p2.y) ? k[1] : k[2];
            C = (k[0] != A && k[0] != B) ? k[0] : (k[1] != A && k[1] != B) ? k[1] : k[2];
            C2 = (prev[0] != A && prev[0] != B) ? prev[0] : (prev[1] != A && prev[1] != B) ? prev[1] : prev[2];
            const SDL_FPoint a = xy(A), b = xy(B);
            auto rectangle = [&](SDL_FPoint c) { return (a.x == c.x && b.y == c.y) || (a.y == c.y && b.x == c.x); };
            quad = rectangle(xy(C)) && rectangle(xy(C2)) && sameColor(A, B) && sameColor(A, C) && sameColor(A, C2);
        }
        if (quad) {
            const SDL_FPoint a = xy(A), b = xy(B);
            const SDL_FRect d{a.x, a.y, b.x - a.x, b.y - a.y};
            if (d.w != 0 && d.h != 0) {
                const SDL_Color c = vertices[k[0]].color;
                Uint8 r, g, bl, al;
                SDL_GetRenderDrawColor(renderer, &r, &g, &bl, &al);
                SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
                SDL_RenderFillRectF(renderer, &d);
                SDL_RenderFlush(renderer);
                SDL_SetRenderDrawColor(renderer, r, g, bl, al);
            }
            prev[0] = -1;
        } else {
            triangle(prev);
            std::copy(k, k + 3, prev);
        }
    }
    if (prev[0] != -1) triangle(prev);
    return true;
}

}  // namespace salvo::sdl
