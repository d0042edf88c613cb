// The character and configurable joints' stored forms: fields in order, every read mode, and data of the first
// layout, whose soft limits each kept a spring of their own.
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"

#include <string>
#include <vector>

namespace {
struct OldLimit
{
    float limit = 0, bounciness = 0, spring = 0, damper = 0;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

// A drive of the first layout: its force field meant something else and is not read as a force limit.
struct OldDrive
{
    float positionSpring = 0, positionDamper = 0, maximumForce = 0;
    static const char* GetTypeString() { return "JointDrive"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
    }
};

struct OldCharacterJoint
{
    PPtr<GameObject> gameObject;
    Vector3f swingAxis = Vector3f(0, 0, 1);
    OldLimit low{-30, 0.5f, 5, 1}, high{60, 0, 8, 0.5f}, swing1{20, 0, 2, 3}, swing2{35, 0.25f, 1, 0};
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(swingAxis, "m_SwingAxis");
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
    }
};

struct OldConfigurableJoint
{
    PPtr<GameObject> gameObject;
    int xMotion = 1;
    OldLimit linear{0.4f, 0.1f, 7, 2}, lowX{-10, 0, 1, 4}, highX{15, 0, 3, 2}, y{25, 0, 6, 0}, z{45, 0, 9, 1};
    OldDrive xDrive{20, 2, 5};
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(xMotion, "m_XMotion");
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(lowX, "m_LowAngularXLimit");
        transfer.Transfer(highX, "m_HighAngularXLimit");
        transfer.Transfer(y, "m_AngularYLimit");
        transfer.Transfer(z, "m_AngularZLimit");
        transfer.Transfer(xDrive, "m_XDrive");
    }
};

template <typename Layout> bool ReadOldLayout(Layout& layout, const char* type, Object& into)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cache(bytes);
    BinaryStreamWriter writer(0, kMemTempAlloc);
    writer.SetCacheWriter(cache);
    layout.Transfer(writer);
    if (!writer.CompleteWriting())
        return false;
    const TypeTree tree = StoredTree(type, [&layout](TypeTreeBuilder& builder) { layout.Transfer(builder); });
    return ReadObjectWithTypeTree(into, tree, bytes);
}
} // namespace

class SixAxisJointStoredFormTest : public PhysicsTest
{
};

TEST_F(SixAxisJointStoredFormTest, TheStoredLayoutsHoldTheirFieldsInOrder)
{
    const std::vector<std::string> head = {
        "m_GameObject", "m_ConnectedBody", "m_Anchor", "m_Axis", "m_AutoConfigureConnectedAnchor", "m_ConnectedAnchor"};
    const std::vector<std::string> tail = {"m_BreakForce", "m_BreakTorque", "m_EnableCollision",
                                           "m_EnablePreprocessing"};
    auto expect = [&](Object& object, std::vector<std::string> own, size_t bytes) {
        std::vector<std::string> fields = head;
        fields.insert(fields.end(), own.begin(), own.end());
        fields.insert(fields.end(), tail.begin(), tail.end());
        TypeTree tree;
        GenerateTypeTree(object, tree);
        EXPECT_EQ(ChildNames(tree, ""), fields);
        EXPECT_EQ(BytesOf(object).size(), bytes);
    };
    // Reference 12, connection 52, then the kind's fields, breaking 10.
    expect(*Produce<CharacterJoint>(),
           {"m_SwingAxis", "m_TwistLimitSpring", "m_LowTwistLimit", "m_HighTwistLimit", "m_SwingLimitSpring",
            "m_Swing1Limit", "m_Swing2Limit", "m_EnableProjection", "m_ProjectionDistance", "m_ProjectionAngle"},
           12 + 52 + 12 + 8 + 12 + 12 + 8 + 12 + 12 + 4 + 8 + 10);
    expect(*Produce<ConfigurableJoint>(),
           {"m_SecondaryAxis",
            "m_XMotion",
            "m_YMotion",
            "m_ZMotion",
            "m_AngularXMotion",
            "m_AngularYMotion",
            "m_AngularZMotion",
            "m_LinearLimitSpring",
            "m_LinearLimit",
            "m_AngularXLimitSpring",
            "m_LowAngularXLimit",
            "m_HighAngularXLimit",
            "m_AngularYZLimitSpring",
            "m_AngularYLimit",
            "m_AngularZLimit",
            "m_TargetPosition",
            "m_TargetVelocity",
            "m_XDrive",
            "m_YDrive",
            "m_ZDrive",
            "m_TargetRotation",
            "m_TargetAngularVelocity",
            "m_RotationDriveMode",
            "m_AngularXDrive",
            "m_AngularYZDrive",
            "m_SlerpDrive",
            "m_ProjectionMode",
            "m_ProjectionDistance",
            "m_ProjectionAngle",
            "m_ConfiguredInWorldSpace",
            "m_SwapBodies"},
           12 + 52 + 12 + 24 + 3 * 8 + 5 * 12 + 24 + 36 + 16 + 12 + 4 + 36 + 12 + 4 + 10);
}

TEST_F(SixAxisJointStoredFormTest, EveryReadModeBringsTheJointsBackWhole)
{
    auto* character = Produce<CharacterJoint>();
    character->SetSwingAxis(Vector3f(0, 0, 1));
    character->SetHighTwistLimit(SoftJointLimit{45, 0.5f, 2});
    character->SetSwingLimitSpring(SoftJointLimitSpring{3, 1});
    character->SetProjectionAngle(30);
    auto* configurable = Produce<ConfigurableJoint>();
    configurable->SetZMotion(0);
    configurable->SetAngularZLimit(SoftJointLimit{33, 0, 1});
    configurable->SetSlerpDrive(JointDrive{5, 6, 7});
    configurable->SetTargetRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    configurable->SetSwapBodies(true);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        auto* characterCopy = Produce<CharacterJoint>();
        ASSERT_TRUE(CopyThrough(mode, *character, *characterCopy));
        EXPECT_EQ(characterCopy->GetSwingAxis(), Vector3f(0, 0, 1));
        EXPECT_EQ(characterCopy->GetHighTwistLimit().bounciness, 0.5f);
        EXPECT_EQ(characterCopy->GetSwingLimitSpring().spring, 3.0f);
        EXPECT_EQ(characterCopy->GetProjectionAngle(), 30.0f);
        auto* configurableCopy = Produce<ConfigurableJoint>();
        ASSERT_TRUE(CopyThrough(mode, *configurable, *configurableCopy));
        EXPECT_EQ(configurableCopy->GetZMotion(), 0);
        EXPECT_EQ(configurableCopy->GetAngularZLimit().limit, 33.0f);
        EXPECT_EQ(configurableCopy->GetSlerpDrive().maximumForce, 7.0f);
        EXPECT_EQ(configurableCopy->GetTargetRotation().y, 0.6f);
        EXPECT_TRUE(configurableCopy->GetSwapBodies());
    }
}

TEST_F(SixAxisJointStoredFormTest, TheFirstLayoutsLimitsPairIntoSharedSpringsWithoutContactDistances)
{
    OldCharacterJoint oldCharacter;
    auto* character = Produce<CharacterJoint>();
    ASSERT_TRUE(ReadOldLayout(oldCharacter, "CharacterJoint", *character));
    EXPECT_EQ(character->GetSwingAxis(), Vector3f(0, 0, 1));
    EXPECT_EQ(character->GetTwistLimitSpring().spring, 8.0f);
    EXPECT_EQ(character->GetTwistLimitSpring().damper, 1.0f);
    EXPECT_EQ(character->GetLowTwistLimit().limit, -30.0f);
    EXPECT_EQ(character->GetLowTwistLimit().bounciness, 0.5f);
    EXPECT_EQ(character->GetLowTwistLimit().contactDistance, 0.0f);
    EXPECT_EQ(character->GetHighTwistLimit().contactDistance, 0.0f);
    EXPECT_EQ(character->GetSwingLimitSpring().spring, 2.0f);
    EXPECT_EQ(character->GetSwingLimitSpring().damper, 3.0f);
    EXPECT_EQ(character->GetSwing2Limit().limit, 35.0f);

    OldConfigurableJoint oldConfigurable;
    auto* configurable = Produce<ConfigurableJoint>();
    ASSERT_TRUE(ReadOldLayout(oldConfigurable, "ConfigurableJoint", *configurable));
    EXPECT_EQ(configurable->GetXMotion(), 1);
    EXPECT_EQ(configurable->GetLinearLimitSpring().spring, 7.0f);
    EXPECT_EQ(configurable->GetLinearLimitSpring().damper, 2.0f);
    EXPECT_EQ(configurable->GetLinearLimit().limit, 0.4f);
    EXPECT_EQ(configurable->GetLinearLimit().bounciness, 0.1f);
    EXPECT_EQ(configurable->GetAngularXLimitSpring().spring, 3.0f);
    EXPECT_EQ(configurable->GetAngularXLimitSpring().damper, 4.0f);
    EXPECT_EQ(configurable->GetHighAngularXLimit().limit, 15.0f);
    EXPECT_EQ(configurable->GetAngularYZLimitSpring().spring, 9.0f);
    EXPECT_EQ(configurable->GetAngularYZLimitSpring().damper, 1.0f);
    EXPECT_EQ(configurable->GetAngularZLimit().limit, 45.0f);
    EXPECT_EQ(configurable->GetXDrive().positionSpring, 20.0f);
    EXPECT_EQ(configurable->GetXDrive().maximumForce, 3.4028235e38f);
}

// The six-axis joints' seeds of fuzz/corpus/PhysicsComponentsFuzz: first byte 10 for the character joint, 11 for
// the configurable joint (the high bit runs the consistency check first), then the object.
TEST_F(SixAxisJointStoredFormTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    auto seed = [folder](const char* name, uint8_t first, Object& object) {
        WriteComponentSeed(folder, name, first, object);
    };
    auto* bell = Produce<CharacterJoint>();
    bell->SetAnchor(Vector3f(0, 0.3f, 0));
    bell->SetAxis(Vector3f(0, 1, 0));
    bell->SetSwingAxis(Vector3f(1, 0, 0));
    bell->SetSwing1Limit(SoftJointLimit{20, 0, 0});
    bell->SetSwing2Limit(SoftJointLimit{0, 0.5f, 0});
    bell->SetLowTwistLimit(SoftJointLimit{-10, 0, 5});
    bell->SetHighTwistLimit(SoftJointLimit{10, 0, 0});
    bell->SetTwistLimitSpring(SoftJointLimitSpring{30, 2});
    seed("character-bell", 10, *bell);
    seed("character-bell-checked", 0x80 | 10, *bell);
    auto* drawer = Produce<ConfigurableJoint>();
    drawer->SetXMotion(1);
    drawer->SetYMotion(0);
    drawer->SetZMotion(0);
    drawer->SetAngularXMotion(1);
    drawer->SetAngularYMotion(1);
    drawer->SetLinearLimit(SoftJointLimit{0.3f, 0, 0});
    drawer->SetLowAngularXLimit(SoftJointLimit{-2, 0, 90});
    drawer->SetHighAngularXLimit(SoftJointLimit{2, 0, 0});
    drawer->SetXDrive(JointDrive{40, 8, 100});
    drawer->SetTargetPosition(Vector3f(0.5f, 0, 0));
    drawer->SetTargetAngularVelocity(Vector3f(0, 1, 0));
    drawer->SetRotationDriveMode(1);
    drawer->SetSlerpDrive(JointDrive{5, 1, 10});
    drawer->SetSwapBodies(true);
    drawer->SetProjectionMode(1);
    seed("configurable-drawer", 11, *drawer);
    seed("configurable-drawer-checked", 0x80 | 11, *drawer);
}
