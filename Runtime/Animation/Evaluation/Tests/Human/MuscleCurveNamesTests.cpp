#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace human;

namespace {

// The tables come from the area's start-up entry, as in the player.
class MuscleCurveNames : public testing::Test
{
protected:
    void SetUp() override { RunStartupCreateCallbacks(); }
};

TEST_F(MuscleCurveNames, NamesHashToTheirIndices)
{
    struct Case
    {
        const char* name;
        int32_t index;
    };
    const Case cases[] = {
        {"MotionT.x", 0},
        {"RootQ.w", 13},
        {"LeftFootT.x", 14},
        {"RightHandQ.w", 41},
        {"Spine Front-Back", 42},
        {"Jaw Close", 58},
        {"Right Hand In-Out", 93},
        {"LeftHand.Thumb.1 Stretched", 94},
        {"LeftHand.Thumb.Spread", 95},
        {"RightHand.Thumb.1 Stretched", 114},
        {"RightHand.Little.3 Stretched", 133},
        {"SpineTDOF.x", 134},
        {"LeftUpperLegTDOF.z", 145},
        {"RightShoulderTDOF.z", 154},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, MuscleCurveName(c.index));
        EXPECT_EQ(c.index, FindMuscleCurveIndex(ComputeStringCRC32(c.name)));
    }
    for (const char* unknown : {"", "MotionT.w", "Hips", "RightHand.Little.4 Stretched", "rootq.w"})
        EXPECT_EQ(-1, FindMuscleCurveIndex(ComputeStringCRC32(unknown))) << unknown;
}

// Every slot holds a distinct name that finds its own index again, so no two curves share a hash.
TEST_F(MuscleCurveNames, EverySlotFindsItself)
{
    std::set<std::string> names;
    for (int32_t i = 0; i < kMuscleCurveCount; ++i) {
        const char* name = MuscleCurveName(i);
        ASSERT_GT(std::strlen(name), 0u) << i;
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(i, FindMuscleCurveIndex(ComputeStringCRC32(name))) << name;
    }
    // Rebuilding gives the same content.
    InitializeMuscleCurveTables();
    EXPECT_STREQ("RootQ.w", MuscleCurveName(13));
    EXPECT_EQ(154, FindMuscleCurveIndex(ComputeStringCRC32("RightShoulderTDOF.z")));
}

TEST(GenericPlugNames, IDsAreTheHashesOfTheNames)
{
    const struct
    {
        int32_t position;
        const char* name;
    } cases[] = {{0, "T"},          {12, "Result"},      {43, "GravityWeight"}, {67, "LeftFoot.WeightT"},
                 {92, "PositionX"}, {95, "QuaternionX"}, {99, "ScaleX"},        {102, "DynamicCurve"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(c.name, GenericPlugName(c.position));
        EXPECT_EQ(ComputeStringCRC32(c.name), GetGenericPlugID(c.position)) << c.name;
    }
    std::set<uint32_t> ids;
    for (int32_t position = 0; position < kGenericPlugCount; ++position) {
        EXPECT_EQ(ComputeStringCRC32(GenericPlugName(position)), GetGenericPlugID(position)) << position;
        ids.insert(GetGenericPlugID(position));
    }
    EXPECT_EQ(size_t(kGenericPlugCount), ids.size());
}

} // namespace
