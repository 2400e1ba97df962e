// The synthesised clips, and a machine without sound that stays silent with one log line.
#include "platform/sdl/audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/sdl/synth.h"

namespace salvo {
namespace {

constexpr int kRate = 44100;

struct ClipCase {
    const char* name;
    float longest;  ///< seconds: a knock is short, a tune for a level or a loss may ring on
};

class Clip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clip, IsShortAudibleAndStartsAndEndsSilent) {
    // The parameter's name is both the clip asked for and the label of the test.
    std::vector<float> s = synthesiseClip(GetParam().name, kRate);
    // Stops here when there are no samples, because front() and back() below need at least one.
    ASSERT_FALSE(s.empty());
    float seconds = static_cast<float>(s.size()) / kRate;
    EXPECT_GT(seconds, 0.03f);
    EXPECT_LT(seconds, GetParam().longest);
    // The largest distance from zero on either side, so a clip that swings mostly downwards is
    // measured properly too.
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 0.8f) << "room to mix two clips";
    // A clip that began or ended away from zero would be heard as a click, which the check on
    // neighbouring samples can't see at the edges.
    EXPECT_LT(std::abs(s.front()), 0.01f);
    EXPECT_LT(std::abs(s.back()), 0.01f);
    // No clicks: neighbouring samples never jump by more than a loud high note would.
    float jump = 0;
    for (std::size_t i = 1; i < s.size(); ++i) jump = std::max(jump, std::abs(s[i] - s[i - 1]));
    EXPECT_LT(jump, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Names, Clip,
                         ::testing::Values(ClipCase{"hit", 0.3f}, ClipCase{"pickup", 0.3f}, ClipCase{"pause", 0.3f},
                                           ClipCase{"break", 0.3f}, ClipCase{"level", 0.6f},
                                           ClipCase{"gameover", 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Clips, DifferByNameAndFollowTheRate) {
    auto hit = synthesiseClip("hit", kRate), pickup = synthesiseClip("pickup", kRate);
    EXPECT_NE(hit.size(), pickup.size());
    // A clip's length is fixed in seconds, so half the rate gives half the samples.
    EXPECT_EQ(synthesiseClip("hit", kRate / 2).size(), hit.size() / 2);
    // An unknown name and a rate of 0 both give an empty clip, which callers can test for.
    EXPECT_TRUE(synthesiseClip("boing", kRate).empty());
    EXPECT_TRUE(synthesiseClip("hit", 0).empty());
}

TEST(Clips, MixFromTheirStartAtTheirVolumesWithinFullScale) {
    const auto hit = synthesiseClip("hit", kRate), pickup = synthesiseClip("pickup", kRate);
    std::vector<float> mix;
    // At half volume each sample is simply halved. The checks take every 97th sample, which
    // spreads them over the clip without comparing all of it.
    mixClips({{&hit, 0.5f}}, mix);
    ASSERT_EQ(mix.size(), hit.size());
    for (std::size_t i = 0; i < hit.size(); i += 97) EXPECT_FLOAT_EQ(mix[i], 0.5f * hit[i]) << i;

    mixClips({{&hit, 1}, {&pickup, 1}}, mix);
    // The mix is as long as its longest clip. Past the end of the shorter one, that clip adds 0.
    ASSERT_EQ(mix.size(), std::max(hit.size(), pickup.size()));
    for (std::size_t i = 0; i < mix.size(); i += 97) {
        const float a = i < hit.size() ? hit[i] : 0, b = i < pickup.size() ? pickup[i] : 0;
        EXPECT_FLOAT_EQ(mix[i], a + b) << i;
    }
    // A clip may peak at up to 0.8, so four times its volume could reach 3.2; the mix has to stay
    // between -1 and 1.
    mixClips({{&hit, 4}}, mix);
    EXPECT_LE(*std::max_element(mix.begin(), mix.end()), 1.0f);
    EXPECT_GE(*std::min_element(mix.begin(), mix.end()), -1.0f);
    // The buffer still holds the previous mix, so this also shows that old samples are cleared.
    mixClips({}, mix);
    EXPECT_TRUE(mix.empty());
}

TEST(AudioDevice, MissingDeviceLogsOnceAndStaysSilent) {
    // No such driver: opening audio fails as on a machine without a sound card.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "salvo-no-such-driver", SDL_HINT_OVERRIDE);
    // Declared outside the block, so it outlives the audio object that was opened with it and can
    // be read afterwards.
    Log log;
    {
        auto audio = Audio::open(log);
        audio->play({});
        EXPECT_TRUE(log.entries().empty()) << "nothing to play opens nothing";
        // The first sound to play is what tries the device and logs the failure. The two calls
        // after it add nothing, not even for the unknown "boing", so one entry remains.
        audio->play({{"hit"}});
        audio->play({{"hit"}, {"pickup"}});
        audio->play({{"boing"}});
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_NE(log.entries()[0].text.find("no audio device"), std::string::npos);
}

TEST(AudioDevice, UnknownClipIsLoggedOncePerName) {
    // SDL's dummy driver accepts sound without any hardware, so opening works on a machine with no
    // sound card.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    Log log;
    {
        auto audio = Audio::open(log);
        std::vector<Sound> every;
        for (std::string_view name : clipNames()) every.push_back({std::string(name), 0.5f});
        audio->play(every);  // every clip the synthesiser makes is at hand
        // "boing" is asked for three times over two calls and may be logged once, so the names
        // already reported have to be remembered between calls.
        audio->play({{"hit"}, {"boing"}, {"boing"}});
        audio->play({{"boing"}, {"clang"}});
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    int boing = 0, clang = 0, device = 0, unknown = 0;
    for (const auto& e : log.entries()) {
        // find() differing from npos is a bool, which adds 1 for an entry that holds the text and
        // 0 otherwise.
        boing += e.text.find("\"boing\"") != std::string::npos;
        clang += e.text.find("\"clang\"") != std::string::npos;
        device += e.text.find("no audio device") != std::string::npos;
        unknown += e.text.find("no sound named") != std::string::npos;
    }
    EXPECT_EQ(device, 0) << "SDL's dummy driver is a device";
    EXPECT_EQ(unknown, 2) << "only boing and clang are unknown";
    EXPECT_EQ(boing, 1);
    EXPECT_EQ(clang, 1);
}

}  // namespace
}  // namespace salvo
