/*
 * Checks how the offline sign-in behaves when the settings make its service unusable. One suite
 * feeds raw JSON values to the availability setting and accepts just zero, or no value, as usable.
 * The other asks for a silent or a standard sign-in while the service is unusable, makes it
 * available and asks again on the same object. Results arrive through callbacks, so frames run
 * between asking and checking.
 */
#include "platform/offline/offline_sign_in.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "services/service_scene.h"

namespace salvo {
namespace {

using testing::ServiceScene;

struct AvailabilityCase {
    const char* name;
    const char* value;  // JSON of signin.offline.availability; none leaves it unset
    bool usable;
};

class OfflineSignInAvailability : public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(OfflineSignInAvailability, OnlyACodeOfZeroIsUsable) {
    const AvailabilityCase& c = GetParam();
    // The value is pasted in as raw JSON, so the Text case brings its own quotes. A null value
    // must be sorted out first, as it cannot be appended to a string.
    ServiceScene s(c.value ? std::string(R"({"signin": {"offline": {"availability": )") + c.value + "}}}" : "{}");
    EXPECT_EQ(s.services->signIn.availability() == 0, c.usable);
}

// Cut to an integer, 0.5 and -0.5 would both become 0, and 1e12 does not fit in 32 bits; these
// cases pin that none of them passes for usable.
INSTANTIATE_TEST_SUITE_P(Settings, OfflineSignInAvailability,
                         ::testing::Values(AvailabilityCase{"Unset", nullptr, true},
                                           AvailabilityCase{"Zero", "0", true}, AvailabilityCase{"Missing", "1", false},
                                           AvailabilityCase{"Fraction", "0.5", false},
                                           AvailabilityCase{"NegativeFraction", "-0.5", false},
                                           AvailabilityCase{"Huge", "1e12", false},
                                           AvailabilityCase{"Text", R"("SERVICE_MISSING")", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SignInPath {
    const char* name;
    // A plain function pointer, so the lambdas given for it below cannot capture anything.
    void (*ask)(OfflineSignIn& s, std::function<void(SignInResult)> done);
};

class OfflineSignInUnusable : public ::testing::TestWithParam<SignInPath> {};

// An unusable service fails every sign-in, as the real one does, even where the settings would
// have it succeed; once made available, the same path works.
TEST_P(OfflineSignInUnusable, FailsEverySignInUntilMadeAvailable) {
    // With signed_in_at_start off there is no account beforehand, so one seen after the failure
    // could only come from the sign-in itself.
    ServiceScene s(R"({"signin": {"offline": {"availability": 1, "signed_in_at_start": false,
                                               "silent": {"status": "SUCCESS"}, "standard": {"status": "SUCCESS"}}}})");
    OfflineSignIn& in = s.services->signIn;
    std::optional<SignInResult> got;
    GetParam().ask(in, [&](SignInResult r) { got = std::move(r); });
    s.frames(2);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->succeeded);
    EXPECT_EQ(got->status, status::ApiNotConnected);
    EXPECT_FALSE(in.lastSignedInAccount());

    in.makeAvailable({});
    s.frames(2);
    // Without this, ASSERT_TRUE(got) would pass on the first round's result even if no second
    // callback came.
    got.reset();
    GetParam().ask(in, [&](SignInResult r) { got = std::move(r); });
    s.frames(2);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->succeeded);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OfflineSignInUnusable,
    ::testing::Values(SignInPath{"Silent", [](OfflineSignIn& s, auto done) { s.signInSilently({}, std::move(done)); }},
                      SignInPath{"Standard", [](OfflineSignIn& s, auto done) { s.signIn({}, std::move(done)); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvo
