#include "platform/offline/offline_sign_in.h"

#include <gtest/gtest.h>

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
    ServiceScene s(c.value ? std::string(R"({"signin": {"offline": {"availability": )") + c.value + "}}}" : "{}");
    EXPECT_EQ(s.services->signIn.availability() == 0, c.usable);
}

INSTANTIATE_TEST_SUITE_P(Settings, OfflineSignInAvailability,
                         ::testing::Values(AvailabilityCase{"Unset", nullptr, true}, AvailabilityCase{"Zero", "0", true},
                                           AvailabilityCase{"Missing", "1", false},
                                           AvailabilityCase{"Fraction", "0.5", false},
                                           AvailabilityCase{"NegativeFraction", "-0.5", false},
                                           AvailabilityCase{"Huge", "1e12", false},
                                           AvailabilityCase{"Text", R"("SERVICE_MISSING")", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace salvo
