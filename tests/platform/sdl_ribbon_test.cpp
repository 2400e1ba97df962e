// The in-place triangle drawing against SDL_RenderGeometry itself: two software renderers on surfaces with
// the same random backdrop draw the same triangles, one each way, and must agree to the pixel.
#include "platform/sdl/ribbon.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/software_canvas.h"

namespace salvo {
namespace {

using Canvas = test::SoftwareCanvas;
constexpr int kW = Canvas::kW, kH = Canvas::kH;

// Three indices make a triangle, and triangles may share vertices, as SDL_RenderGeometry takes
// them.
struct Shape {
    std::string name;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    bool clip = false;
};

// The texture coordinates stay zero because the shapes are drawn without a texture.
SDL_Vertex vertex(float x, float y, SDL_Color c) { return {{x, y}, c, {0, 0}}; }

/// Draws the shape both ways and reports the first differing pixel.
void expectSame(const Shape& s, std::uint32_t seed) {
    // Both canvases start from the same backdrop, so any difference at the end comes from the
    // drawing.
    Canvas sdl(seed), own(seed);
    const SDL_Rect clip{13, 9, 51, 37};
    // The clip is set on each renderer and not passed to either drawing call, so `drawTriangles`
    // must take it from the renderer.
    if (s.clip) {
        SDL_RenderSetClipRect(sdl.renderer, &clip);
        SDL_RenderSetClipRect(own.renderer, &clip);
    }
    ASSERT_EQ(SDL_RenderGeometry(sdl.renderer, nullptr, s.vertices.data(), static_cast<int>(s.vertices.size()),
                                 s.indices.data(), static_cast<int>(s.indices.size())),
              0);
    // SDL may keep the geometry in a batch; it has to be on the surface before `at` reads it.
    SDL_RenderFlush(sdl.renderer);
    // True means the triangles were drawn here. False would mean they were declined, and the
    // comparison below would test nothing.
    ASSERT_TRUE(sdl::drawTriangles(own.renderer, own.surface, s.vertices.data(), static_cast<int>(s.vertices.size()),
                                   s.indices.data(), static_cast<int>(s.indices.size())));
    SDL_RenderFlush(own.renderer);
    // All pixels are compared, not only those near the shape, so stray writes elsewhere are caught
    // too. Only the first difference is described.
    int differing = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (sdl.at(x, y) != own.at(x, y) && differing++ == 0)
                ADD_FAILURE() << s.name << ": first difference at " << x << "," << y << ": SDL " << std::hex
                              << sdl.at(x, y) << ", own " << own.at(x, y);
    EXPECT_EQ(differing, 0) << s.name;
}

TEST(SoftwareTriangles, MatchSdlOnEdgeCases) {
    // Two colours are partly see-through, one is fully clear and one is opaque, so shading between
    // them passes through the whole range of alpha.
    const SDL_Color red{250, 40, 30, 200}, blue{20, 60, 240, 90}, clear{9, 9, 9, 0}, solid{200, 210, 220, 255};
    // Builds a one-triangle shape whose corners are indexed in the order given, so swapping two
    // arguments turns its winding round.
    auto tri = [](std::string name, SDL_Vertex a, SDL_Vertex b, SDL_Vertex c, bool clip = false) {
        return Shape{std::move(name), {a, b, c}, {0, 1, 2}, clip};
    };
    // The cases go after rounding of corners, winding, triangles with no area, corners outside the
    // surface, and pairs of triangles that SDL treats as a rectangle.
    const std::vector<Shape> cases = {
        tri("clockwise, shaded", vertex(5, 5, red), vertex(60, 12, blue), vertex(20, 50, solid)),
        tri("anticlockwise, shaded", vertex(5, 5, red), vertex(20, 50, solid), vertex(60, 12, blue)),
        tri("one colour", vertex(3.7f, 2.2f, red), vertex(80.9f, 30.1f, red), vertex(10.5f, 58.8f, red)),
        tri("opaque", vertex(3, 2, solid), vertex(80, 30, solid), vertex(10, 58, solid)),
        tri("fully clear", vertex(3, 2, clear), vertex(80, 30, clear), vertex(10, 58, clear)),
        tri("clear to opaque", vertex(3, 2, clear), vertex(80, 30, solid), vertex(10, 58, clear)),
        tri("under a pixel", vertex(10.2f, 10.1f, red), vertex(10.9f, 10.3f, blue), vertex(10.4f, 10.8f, red)),
        tri("one pixel wide", vertex(10, 10, red), vertex(11, 10, blue), vertex(10, 40, solid)),
        tri("a sliver", vertex(2, 3, red), vertex(90, 50, blue), vertex(91, 50, solid)),
        tri("collinear", vertex(2, 2, red), vertex(20, 20, blue), vertex(40, 40, solid)),
        tri("one point", vertex(7, 7, red), vertex(7, 7, blue), vertex(7, 7, solid)),
        tri("wholly off screen", vertex(-50, -40, red), vertex(-10, -30, blue), vertex(-30, -2, solid)),
        tri("far off screen", vertex(5000, 100, red), vertex(9000, 300, blue), vertex(7000, 800, solid)),
        tri("across every edge", vertex(-40, -30, red), vertex(200, 20, blue), vertex(30, 150, solid)),
        tri("negative corners truncate towards zero", vertex(-0.7f, -0.6f, red), vertex(30.5f, -0.2f, blue),
            vertex(-0.9f, 40.4f, solid)),
        tri("clipped", vertex(-10, 0, red), vertex(95, 20, blue), vertex(40, 60, solid), true),
        tri("outside the clip", vertex(1, 1, red), vertex(12, 1, blue), vertex(1, 8, solid), true),
        tri("horizontal and vertical edges", vertex(10, 10, red), vertex(50, 10, blue), vertex(10, 40, solid)),
        // Two triangles making an upright rectangle of one colour, which SDL fills as a rectangle.
        {"upright rectangle",
         {vertex(10.5f, 8.25f, blue), vertex(60.5f, 8.25f, blue), vertex(10.5f, 40.75f, blue),
          vertex(60.5f, 40.75f, blue)},
         {0, 1, 2, 1, 3, 2}},
        {"upright rectangle, two colours",
         {vertex(10, 8, blue), vertex(60, 8, blue), vertex(10, 40, red), vertex(60, 40, red)},
         {0, 1, 2, 1, 3, 2}},
        {"three triangles, the last two a rectangle",
         {vertex(2, 2, red), vertex(30, 4, red), vertex(10, 30, blue), vertex(40, 30, blue), vertex(10, 50, blue),
          vertex(40, 50, blue)},
         {0, 1, 2, 2, 3, 4, 3, 5, 4}},
    };
    // The same seed for all cases: they differ in shape alone and not in backdrop.
    for (const Shape& s : cases) expectSame(s, 7);
}

// Ribbons like the trails': a strip along a wobbling path that folds over itself where it bends hard,
// so overlapping triangles blend twice, in order.
TEST(SoftwareTriangles, MatchSdlOnRandomRibbons) {
    // A fixed seed repeats the same ribbons from run to run, so a failing round can be found again
    // by its number.
    std::mt19937 rng(42);
    // Starts reach from -20 to 110, and y is scaled by 0.6 to between -12 and 66, so some ribbons
    // begin off the canvas.
    std::uniform_real_distribution<float> at(-20, 110), turn(-2.5f, 2.5f), step(0.3f, 9), width(0.2f, 14);
    for (int round = 0; round < 200; ++round) {
        // Every third round is clipped and, below, every fifth has one colour; round 15 is both.
        Shape s{"ribbon " + std::to_string(round), {}, {}, round % 3 == 0};
        float x = at(rng), y = at(rng) * 0.6f, heading = turn(rng);
        // At least 2 points, the fewest that make a strip, and at most 41.
        const int points = 2 + static_cast<int>(rng() % 40);
        const float w = width(rng);
        const bool oneColour = round % 5 == 0;
        for (int i = 0; i < points; ++i) {
            // Runs from 1 at the first point down to 1 / points at the last: with 4 points it is
            // 1, 0.75, 0.5 and 0.25. It never reaches 0, so the ribbon narrows without closing to
            // a point.
            const float k = 1 - static_cast<float>(i) / static_cast<float>(points);
            // Alpha falls with the square of `k`: 255 at the head, and 63 where `k` is 0.5. Values
            // in braces are evaluated from left to right, so the order of the random draws is
            // fixed.
            const SDL_Color c = oneColour ? SDL_Color{30, 200, 90, 140}
                                          : SDL_Color{static_cast<Uint8>(rng()), static_cast<Uint8>(rng()),
                                                      static_cast<Uint8>(rng()), static_cast<Uint8>(255 * k * k)};
            // A vector at right angles to the heading, half the local width long. Adding it and
            // taking it away gives the two edges, `w * k` apart.
            const float nx = -std::sin(heading) * w * k / 2, ny = std::cos(heading) * w * k / 2;
            s.vertices.push_back(vertex(x + nx, y + ny, c));
            s.vertices.push_back(vertex(x - nx, y - ny, c));
            // Point i owns the vertices 2i and 2i + 1, so the first point has nothing to join to.
            // For i = 1, b is 2 and the triangles are 0, 1, 2 and 1, 3, 2, which share the edge
            // from 1 to 2.
            if (i > 0) {
                const int b = 2 * i;
                s.indices.insert(s.indices.end(), {b - 2, b - 1, b, b - 1, b + 1, b});
            }
            // Turns by up to 1.25 radians per point. Both lines below draw a step of their own, so
            // the path does not follow the heading exactly.
            heading += turn(rng) * 0.5f;
            x += std::cos(heading) * step(rng);
            y += std::sin(heading) * step(rng);
        }
        // The round number also seeds the backdrop, so each ribbon is blended over a different
        // one.
        expectSame(s, static_cast<std::uint32_t>(round));
    }
}

TEST(SoftwareTriangles, DeclineWhatTheyCannotDrawAsSdlWould) {
    Canvas c(1);
    const std::vector<SDL_Vertex> v = {vertex(1, 1, {255, 0, 0, 128}), vertex(50, 5, {255, 0, 0, 128}),
                                       vertex(9, 40, {255, 0, 0, 128})};
    const int idx[] = {0, 1, 2};
    // Three vertices allow the indices 0 to 2; 3 would read past the end of the array.
    const int bad[] = {0, 1, 3};
    SDL_SetRenderDrawBlendMode(c.renderer, SDL_BLENDMODE_ADD);
    EXPECT_FALSE(sdl::drawTriangles(c.renderer, c.surface, v.data(), 3, idx, 3)) << "another blend";
    // Back to the blend that is accepted, so that the next refusal can only come from the index.
    SDL_SetRenderDrawBlendMode(c.renderer, SDL_BLENDMODE_BLEND);
    EXPECT_FALSE(sdl::drawTriangles(c.renderer, c.surface, v.data(), 3, bad, 3)) << "an index past the vertices";
    SDL_RenderSetScale(c.renderer, 2, 2);
    EXPECT_FALSE(sdl::drawTriangles(c.renderer, c.surface, v.data(), 3, idx, 3)) << "scaled";
    SDL_RenderSetScale(c.renderer, 1, 1);
    // ABGR8888 has the same pixel size but red and blue swapped, so a check of the size alone
    // would not notice it.
    SDL_Surface* other = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ABGR8888);
    EXPECT_FALSE(sdl::drawTriangles(c.renderer, other, v.data(), 3, idx, 3)) << "another pixel layout";
    SDL_FreeSurface(other);
    // The same triangle is taken once each setting is back, which shows that the refusals came
    // from the changed settings and not from the shape.
    EXPECT_TRUE(sdl::drawTriangles(c.renderer, c.surface, v.data(), 3, idx, 3));
}

}  // namespace
}  // namespace salvo
