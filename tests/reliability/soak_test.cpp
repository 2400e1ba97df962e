// Endurance: the autoplay bot plays game after game headless, as the host runs it, and nothing a game
// makes (objects, bodies, textures, heap) outlives it. SALVO_SOAK_FRAMES sets the length (default
// short; the release check runs a million frames under the sanitizers).
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/host_services.h"
#include "platform/box2d/box2d_physics.h"
#include "platform/scene.h"
#include "platform/sdl/video.h"
#include "platform/sqlite/sqlite_store.h"
#include "salvo_process.h"
#include "scene/scenes.h"

#if defined(__SANITIZE_ADDRESS__)
#define SALVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SALVO_ASAN 1
#endif
#endif
#ifdef SALVO_ASAN
// From the sanitizer runtime (sanitizer/allocator_interface.h, which not every compiler installs).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace salvo::reliability {
namespace {

long soakFrames() {
    if (const char* s = std::getenv("SALVO_SOAK_FRAMES")) return std::max(1000L, std::strtol(s, nullptr, 10));
#ifdef SALVO_ASAN
    return 20000;
#else
    return 30000;
#endif
}

/// Bytes the program holds on the heap now.
std::size_t heapInUse() {
#ifdef SALVO_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

/// What is left at the start of a game, once the one before it has gone.
struct Sample {
    long frame;
    std::size_t objects, bodies, heap, requests, logLines;
    long rss;
};

TEST(Soak, GameAfterGameLeavesNothingBehind) {
    const long frames = soakFrames();
    ScratchDir dir("salvo-soak");
    const std::string storePath = (dir / "store.sqlite").string();
    Log bootLog;
    auto scene = std::make_unique<Scene>(std::make_unique<Store>(openSqliteStore(storePath, bootLog), &bootLog),
                                         makeBox2dWorld());
    std::string error;
    ASSERT_TRUE(scene->settings().merge(defaultSettingsJson(), error)) << error;
    scene->random().seed(11);
    HostServices services;
    installServices(*scene, services, HostKind::Headless, storePath);
    buildMainScene(*scene);
    scene->wakeAll();
    auto bot = makeAutoplay(11);
    // Drawn now and then, so the renderer's textures of changing labels take part.
    std::unique_ptr<Video> video = Video::openHeadless(640, 360, error);
    ASSERT_TRUE(video) << error;

    const float dt = 1.0f / 60.0f;
    const ObjectRef gameOverScreen = scene->findByName("G3L");
    ASSERT_TRUE(gameOverScreen);
    auto step = [&](long f) {
        scene->log().setFrame(f);
        scene->requests().setFrame(f);
        if (services.offline) services.offline->update(dt);
        bot(*scene);
        scene->frame(dt);
        scene->takeSounds();
        if (f % 30 == 0) video->draw(*scene);
    };
    // What the scene and its services hold for the whole run (the scene's objects, the banner).
    long f = 0;
    for (; f < 2; ++f) step(f);
    std::uint32_t lasting = 0;
    for (const Object* o : scene->objects()) lasting = std::max(lasting, o->id());

    std::vector<Sample> samples;
    std::uint32_t before = lasting;  // ids above `lasting` up to this one were made before the game that just ended
    std::vector<std::string> survivors;
    bool over = false;
    for (; f < frames; ++f) {
        step(f);
        const bool nowOver = gameOverScreen->activeSelf();
        // Sampled as the next game begins: the last one's pieces have broken and its balls are gone.
        if (over && !nowOver) {
            std::uint32_t newest = 0;
            std::size_t withBody = 0;
            for (const Object* o : scene->objects()) {
                newest = std::max(newest, o->id());
                withBody += o->body() != nullptr;
                if (o->id() > lasting && o->id() <= before && survivors.size() < 20)
                    survivors.push_back(o->name() + " (id " + std::to_string(o->id()) + ") at frame " +
                                        std::to_string(f));
            }
            before = newest;
            EXPECT_LE(scene->physics().bodyCount(), withBody) << "a body outlived its object at frame " << f;
            samples.push_back({f, scene->objectCount(), scene->physics().bodyCount(), heapInUse(),
                               scene->requests().all().size(), scene->log().entries().size(), peakRssKb()});
        }
        over = nowOver;
    }
    ASSERT_GE(samples.size(), 5u) << "too few games in " << frames << " frames";
    EXPECT_TRUE(survivors.empty()) << "objects outlived the game after theirs, e.g. " << survivors.front();

    // Flat from game to game: after the first games have warmed the caches up, the later half of
    // the games holds no more than the earlier half.
    const std::size_t warm = 2, mid = warm + (samples.size() - warm) / 2;
    auto maxOf = [&](std::size_t from, std::size_t to, auto field) {
        std::size_t m = 0;
        for (std::size_t k = from; k < to; ++k) m = std::max<std::size_t>(m, field(samples[k]));
        return m;
    };
    const auto heap = [](const Sample& s) { return s.heap; };
    const auto objects = [](const Sample& s) { return s.objects; };
    const std::size_t heapEarly = maxOf(warm, mid, heap), heapLate = maxOf(mid, samples.size(), heap);
    EXPECT_LE(heapLate, heapEarly + heapEarly / 20 + (256u << 10)) << "the heap grows from game to game";
    EXPECT_LE(maxOf(mid, samples.size(), objects), maxOf(warm, mid, objects) + 8) << "objects pile up";
#ifndef SALVO_ASAN
    // The sanitizer's quarantine holds freed memory for a while, so only a plain build's peak tells.
    EXPECT_LE(samples.back().rss, samples[warm].rss + 4096) << "peak memory grows from game to game (KiB)";
#endif
    RecordProperty("games", static_cast<int>(samples.size()));
    RecordProperty("heap_early_max", std::to_string(heapEarly));
    RecordProperty("heap_late_max", std::to_string(heapLate));
    RecordProperty("peak_rss_kib", std::to_string(samples.back().rss));
    std::printf("soak: %ld frames, %zu games, heap %zu -> %zu bytes, objects %zu -> %zu, peak RSS %ld KiB\n", frames,
                samples.size(), heapEarly, heapLate, maxOf(warm, mid, objects), maxOf(mid, samples.size(), objects),
                samples.back().rss);
}

}  // namespace
}  // namespace salvo::reliability
