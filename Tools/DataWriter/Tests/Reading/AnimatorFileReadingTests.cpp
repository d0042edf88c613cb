#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Tools/DataWriter/AnimatorDescription.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <cstdint>
#include <string>
#include <vector>

// Animators described by their "animator" member and loaded by the player from the written file: every stored field
// in both byte orders, with and without trees, and the older layout's physics flag turned into the update mode.
namespace {
constexpr int64_t kAnimatorPath = 3;
constexpr int64_t kAvatarPath = 5;
constexpr int64_t kControllerPath = 6;

std::string Description(bool bigEndian, bool typeTrees, const std::string& animator,
                        const std::string& more = std::string())
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") +
           ", \"typeTrees\": " + (typeTrees ? "true" : "false") + R"(, "objects": [
        { "pathID": 3, "class": "Animator", "animator": )" +
           animator + R"( },
        { "pathID": 5, "class": "Avatar", "fields": { "m_Name": "GateAvatar" } },
        { "pathID": 6, "class": "AnimatorController", "fields": { "m_Name": "GateController" } })" +
           more + " ] }";
}

const char* const kEveryMember = R"({ "controller": { "m_PathID": 6 }, "avatar": { "m_PathID": 5 },
    "cullingMode": 2, "updateMode": 2, "applyRootMotion": true, "linearVelocityBlending": true,
    "hasTransformHierarchy": false, "allowConstantClipSamplingOptimization": false })";

class AnimatorFileReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override { RegisterAnimationClasses(); }

    Animator* WriteAndLoad(const std::string& description, const char* file)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(Write(description, bytes, error)) << error;
        EXPECT_TRUE(WriteBytesToFile(bytes, (m_Folder / file).c_str(), error)) << error;
        EXPECT_EQ(m_Manager->LoadWholeFileAndIntegrate(EngineString(file)), 0);
        return Load<Animator>(file, kAnimatorPath);
    }
};

TEST_F(AnimatorFileReading, EveryMemberReadsBackInEveryFileMode)
{
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {false, true}) {
            const std::string file =
                std::string(bigEndian ? "big" : "little") + (typeTrees ? "-trees" : "") + ".assets";
            SCOPED_TRACE(file);
            Animator* animator = WriteAndLoad(Description(bigEndian, typeTrees, kEveryMember), file.c_str());
            ASSERT_NE(animator, nullptr);
            EXPECT_EQ(animator->GetControllerReference().GetInstanceID(), IDOf(file.c_str(), kControllerPath));
            EXPECT_EQ(animator->GetAvatarReference().GetInstanceID(), IDOf(file.c_str(), kAvatarPath));
            EXPECT_EQ(animator->GetCullingMode(), kCullEverything);
            EXPECT_EQ(animator->GetUpdateMode(), kUpdateUnscaledTime);
            EXPECT_TRUE(animator->GetApplyRootMotion());
            EXPECT_TRUE(animator->GetLinearVelocityBlending());
            EXPECT_FALSE(animator->GetHasTransformHierarchy());
            EXPECT_FALSE(animator->GetAllowConstantClipSamplingOptimization());
        }
    }
}

TEST_F(AnimatorFileReading, OlderLayoutTurnsThePhysicsFlagIntoTheUpdateMode)
{
    struct Case
    {
        bool animatePhysics;
        bool bigEndian;
        int32_t updateMode;
    };
    const Case cases[] = {{true, false, kUpdateAnimatePhysics},
                          {false, false, kUpdateNormal},
                          {true, true, kUpdateAnimatePhysics},
                          {false, true, kUpdateNormal}};
    for (const Case& c : cases) {
        const std::string file =
            std::string("older-") + (c.animatePhysics ? "physics" : "normal") + (c.bigEndian ? "-big" : "") + ".assets";
        SCOPED_TRACE(file);
        const std::string member = std::string(R"({ "controller": { "m_PathID": 6 }, "cullingMode": 1,
            "applyRootMotion": true, "linearVelocityBlending": false, "allowConstantClipSamplingOptimization": false,
            "animatePhysics": )") + (c.animatePhysics ? "true" : "false") +
                                   " }";
        Animator* animator = WriteAndLoad(Description(c.bigEndian, true, member), file.c_str());
        ASSERT_NE(animator, nullptr);
        EXPECT_EQ(animator->GetUpdateMode(), c.updateMode);
        // The fields around the replaced one keep their places.
        EXPECT_EQ(animator->GetControllerReference().GetInstanceID(), IDOf(file.c_str(), kControllerPath));
        EXPECT_EQ(animator->GetCullingMode(), kCullWriteBack);
        EXPECT_TRUE(animator->GetApplyRootMotion());
        EXPECT_FALSE(animator->GetLinearVelocityBlending());
        EXPECT_TRUE(animator->GetHasTransformHierarchy());
        EXPECT_FALSE(animator->GetAllowConstantClipSamplingOptimization());
    }
}

TEST_F(AnimatorFileReading, MissingControllerIsStoredAsGivenAndReadsAsUnresolved)
{
    const char* file = "missing.assets";
    Animator* animator = WriteAndLoad(
        Description(false, true, R"({ "controller": { "m_FileID": 0, "m_PathID": 99, "missing": true } })"), file);
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->GetControllerReference().GetInstanceID(), IDOf(file, 99));
    EXPECT_EQ(animator->GetControllerReference().Resolve(), nullptr);
}

TEST_F(AnimatorFileReading, BadAnimatorMembersAreRefusedWithTheirPath)
{
    struct Case
    {
        std::string description;
        const char* error;
    };
    const std::string olderAnimator =
        R"(, { "pathID": 7, "class": "Animator", "animator": { "animatePhysics": true } })";
    const Case cases[] = {
        {Description(false, true, R"({ "speed": 1 })"), "objects[0].animator.unknown member \"speed\""},
        {Description(false, true, R"({ "cullingMode": "all" })"),
         "objects[0].animator.cullingMode: expected a 32-bit integer"},
        {Description(false, true, R"({ "cullingMode": 4294967296 })"),
         "objects[0].animator.cullingMode: expected a 32-bit integer"},
        {Description(false, true, R"({ "applyRootMotion": 1 })"),
         "objects[0].animator.applyRootMotion: expected true or false"},
        {Description(false, true, R"({ "avatar": 5 })"), "objects[0].animator.avatar: expected a reference"},
        {Description(false, true, R"({ "controller": { "m_PathID": 9 } })"),
         "objects[0].animator.controller: m_PathID 9 names no object of this file"},
        {Description(false, true, R"({ "avatar": { "m_FileID": 1, "m_PathID": 5 } })"),
         "objects[0].animator.avatar: expected a reference to an object of this file"},
        {Description(false, true, R"({ "updateMode": 1, "animatePhysics": true })"),
         "objects[0].animator.animatePhysics: the older layout stores it instead of the update mode"},
        {Description(false, true, R"({ "animatePhysics": 1 })"),
         "objects[0].animator.animatePhysics: expected true or false"},
        // Both the member and the stored field.
        {R"({ "objects": [ { "pathID": 1, "class": "Animator", "fields": { "m_CullingMode": 1 },
                             "animator": { "cullingMode": 2 } } ] })",
         "objects[0].animator.cullingMode: m_CullingMode is also given in fields"},
        {R"({ "objects": [ { "pathID": 1, "class": "Avatar", "animator": {} } ] })",
         "objects[0].animator: only an \"Animator\" has an animator"},
        // The older layout needs trees, and one file stores one layout of the class.
        {Description(false, false, R"({ "animatePhysics": true })"), "needs type trees"},
        {Description(false, true, R"({ "cullingMode": 1 })", olderAnimator),
         "path ID 7 stores another layout than the objects before it of its class"},
    };
    for (const Case& test : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(Write(test.description, bytes, error)) << test.error;
        EXPECT_NE(error.find(test.error), std::string::npos) << error;
    }
}

// The Animator fuzz program starts from what the writer stores: the current layout's data and the older one's, in
// both byte orders.
TEST_F(AnimatorFileReading, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    for (bool bigEndian : {false, true}) {
        const std::string file = bigEndian ? "seed-big.assets" : "seed.assets";
        Animator* animator = WriteAndLoad(Description(bigEndian, true, kEveryMember), file.c_str());
        ASSERT_NE(animator, nullptr);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        ASSERT_TRUE(WriteObjectToBuffer(*animator, bytes, bigEndian ? uint32_t(kSwapByteOrder) : 0u));
        WriteFuzzSeed(folder, bigEndian ? "datawriter-animator-swapped" : "datawriter-animator-native", bytes);
        StoredLayout older;
        std::string error;
        ASSERT_TRUE(AnimatorOlderLayout(*animator, true, older, error)) << error;
        ASSERT_TRUE(older.fromCurrent(bytes));
        WriteFuzzSeed(folder, bigEndian ? "datawriter-animator-older-swapped" : "datawriter-animator-older-native",
                      bytes);
    }
}
} // namespace
