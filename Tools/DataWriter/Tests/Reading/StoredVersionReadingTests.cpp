#include "Runtime/Physics2D/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <cstdint>
#include <string>
#include <vector>

// An object described with "storedVersion" keeps its own data under an older class version, so that the player's
// reader runs its conversions of old data on it: a slider of version 1 loads its angle less 90.
namespace {
constexpr int64_t kSliderPath = 3;

std::string SliderDescription(bool typeTrees, const std::string& more)
{
    return std::string("{ \"typeTrees\": ") + (typeTrees ? "true" : "false") + R"(, "objects": [
        { "pathID": 3, "class": "SliderJoint2D", "fields": { "m_Angle": 100, "m_AutoConfigureAngle": true })" +
           more + " } ] }";
}

class StoredVersionReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override { RegisterPhysics2DClassCallbacks(); }
};

TEST_F(StoredVersionReading, AnObjectStoredUnderAnOlderVersionIsConvertedAsItLoads)
{
    struct Case
    {
        const char* file;
        std::string more;
        float angle;
        bool autoAngle;
    };
    const Case cases[] = {{"current.assets", "", 100, true},
                          {"version1.assets", R"(, "storedVersion": 1)", 10, true},
                          {"version3.assets", R"(, "storedVersion": 3)", 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteAndIntegrate(SliderDescription(true, c.more), c.file));
        auto* slider = Load<SliderJoint2D>(c.file, kSliderPath);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetAngle(), c.angle);
        EXPECT_EQ(slider->GetAutoConfigureAngle(), c.autoAngle);
    }
}

TEST_F(StoredVersionReading, AnOlderVersionNeedsTreesAndTheObjectsOwnLayout)
{
    const std::pair<std::string, const char*> cases[] = {
        {SliderDescription(false, R"(, "storedVersion": 1)"), "needs type trees"},
        {SliderDescription(true, R"(, "storedVersion": 1, "cutAt": "m_Angle")"),
         "objects[0].storedVersion: only a non-script object in its own layout takes another version"},
        {SliderDescription(true, R"(, "storedVersion": "old")"), "objects[0].storedVersion: expected"},
    };
    for (const auto& [description, expected] : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(Write(description, bytes, error)) << expected;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}
} // namespace
