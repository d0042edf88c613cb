// The joints' and the constant force's stored forms: byte-exact layouts, every read mode, and older limits.
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
uint32_t MetaFlagOf(const TypeTree& tree, const char* path)
{
    const TypeTreeIterator node = TypeTreeIterator(&tree, 0).FindChildByPath(path);
    EXPECT_FALSE(node.IsNull()) << path;
    return node.IsNull() ? 0 : node.Node().m_MetaFlag;
}

// The limits of older data: a bounce for each end instead of one bounciness.
struct OldJointLimits
{
    float min = 0, max = 0, minBounce = 0, maxBounce = 0;
    static const char* GetTypeString() { return "JointLimits"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(minBounce, "minBounce");
        transfer.Transfer(maxBounce, "maxBounce");
    }
};
} // namespace

class JointStoredFormTest : public PhysicsTest
{
};

TEST_F(JointStoredFormTest, TheStoredLayoutsHoldTheirFieldsInOrderByteForByte)
{
    struct Case
    {
        Object* object;
        std::vector<std::string> fields;
        size_t bytes;
    };
    const std::vector<std::string> hingeFields = {
        "m_GameObject",         "m_ConnectedBody", "m_Anchor",     "m_Axis",        "m_AutoConfigureConnectedAnchor",
        "m_ConnectedAnchor",    "m_UseSpring",     "m_Spring",     "m_UseMotor",    "m_Motor",
        "m_UseLimits",          "m_Limits",        "m_BreakForce", "m_BreakTorque", "m_EnableCollision",
        "m_EnablePreprocessing"};
    const Case cases[] = {
        // Reference 12, connection 52, the three switches aligned with their records 12 + 16 + 16 + 24, breaking 10.
        {Produce<HingeJoint>(), hingeFields, 130},
        {Produce<FixedJoint>(),
         {"m_GameObject", "m_ConnectedBody", "m_BreakForce", "m_BreakTorque", "m_EnableCollision",
          "m_EnablePreprocessing"},
         34},
        {Produce<SpringJoint>(),
         {"m_GameObject", "m_ConnectedBody", "m_Anchor", "m_AutoConfigureConnectedAnchor", "m_ConnectedAnchor",
          "m_Spring", "m_Damper", "m_MinDistance", "m_MaxDistance", "m_Tolerance", "m_BreakForce", "m_BreakTorque",
          "m_EnableCollision", "m_EnablePreprocessing"},
         82},
        {Produce<ConstantForce>(),
         {"m_GameObject", "m_Enabled", "m_Force", "m_RelativeForce", "m_Torque", "m_RelativeTorque"},
         64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->GetClassIDVirtual());
        TypeTree tree;
        GenerateTypeTree(*c.object, tree);
        EXPECT_EQ(ChildNames(tree, ""), c.fields);
        EXPECT_EQ(BytesOf(*c.object).size(), c.bytes);
    }
    TypeTree tree;
    GenerateTypeTree(*cases[0].object, tree);
    EXPECT_EQ(ChildNames(tree, "m_Motor"), (std::vector<std::string>{"targetVelocity", "force", "freeSpin"}));
    EXPECT_EQ(ChildNames(tree, "m_Limits"),
              (std::vector<std::string>{"min", "max", "bounciness", "bounceMinVelocity", "contactDistance"}));
    EXPECT_TRUE(MetaFlagOf(tree, "m_Anchor") & 2048);
    EXPECT_FALSE(MetaFlagOf(tree, "m_BreakForce") & 2048);
    EXPECT_TRUE(MetaFlagOf(tree, "m_Motor.freeSpin") & 256);
    EXPECT_FALSE(MetaFlagOf(tree, "m_Motor.force") & 2048);
}

TEST_F(JointStoredFormTest, EveryReadModeBringsTheJointsBackWhole)
{
    auto* hinge = Produce<HingeJoint>();
    hinge->SetAnchor(Vector3f(1, 2, 3));
    hinge->SetAxis(Vector3f(0, 1, 0));
    hinge->SetBreakTorque(7);
    hinge->SetEnableCollision(true);
    JointLimits limits;
    limits.min = -20;
    limits.max = 45;
    limits.bounciness = 0.5f;
    hinge->SetLimits(limits);
    JointMotor motor;
    motor.targetVelocity = 30;
    motor.freeSpin = 1;
    hinge->SetMotor(motor);
    hinge->SetUseMotor(true);
    auto* spring = Produce<SpringJoint>();
    spring->SetMaxDistance(4);
    spring->SetTolerance(0.5f);
    auto* push = Produce<ConstantForce>();
    push->m_RelativeTorque = Vector3f(0, 2, 0);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        auto* hingeCopy = Produce<HingeJoint>();
        ASSERT_TRUE(CopyThrough(mode, *hinge, *hingeCopy));
        EXPECT_EQ(hingeCopy->GetAnchor(), Vector3f(1, 2, 3));
        EXPECT_EQ(hingeCopy->GetAxis(), Vector3f(0, 1, 0));
        EXPECT_EQ(hingeCopy->GetBreakTorque(), 7.0f);
        EXPECT_TRUE(hingeCopy->GetEnableCollision());
        EXPECT_EQ(hingeCopy->GetLimits().max, 45.0f);
        EXPECT_EQ(hingeCopy->GetLimits().bounciness, 0.5f);
        EXPECT_EQ(hingeCopy->GetMotor().targetVelocity, 30.0f);
        EXPECT_EQ(hingeCopy->GetMotor().freeSpin, 1);
        EXPECT_TRUE(hingeCopy->GetUseMotor());
        EXPECT_FALSE(hingeCopy->GetUseLimits());
        auto* springCopy = Produce<SpringJoint>();
        ASSERT_TRUE(CopyThrough(mode, *spring, *springCopy));
        EXPECT_EQ(springCopy->GetMaxDistance(), 4.0f);
        EXPECT_EQ(springCopy->GetTolerance(), 0.5f);
        EXPECT_EQ(springCopy->GetSpring(), 10.0f);
        auto* pushCopy = Produce<ConstantForce>();
        ASSERT_TRUE(CopyThrough(mode, *push, *pushCopy));
        EXPECT_EQ(pushCopy->m_RelativeTorque, Vector3f(0, 2, 0));
    }
}

// Older data's limits kept a bounce for each end: the larger one becomes the bounciness.
TEST_F(JointStoredFormTest, OlderLimitsLoadTheLargerBounceAsTheBounciness)
{
    auto* source = Produce<HingeJoint>();
    JointLimits limits;
    limits.min = -10;
    limits.max = 20;
    // Stored where the older layout keeps its two bounces.
    limits.bounciness = 0.25f;
    limits.bounceMinVelocity = 0.75f;
    source->SetLimits(limits);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes));
    const TypeTree tree = StoredTree("HingeJoint", [](TypeTreeBuilder& b) {
        GameObject* none = nullptr;
        PPtr<Rigidbody> body;
        Vector3f vector;
        bool flag = false;
        JointSpring spring;
        JointMotor motor;
        OldJointLimits old;
        TransferObjectPointer(b, none, "m_GameObject", Component::kReferenceMetaFlags);
        b.Transfer(body, "m_ConnectedBody", 2048);
        b.Transfer(vector, "m_Anchor", 2048);
        b.Transfer(vector, "m_Axis", 2048);
        b.Transfer(flag, "m_AutoConfigureConnectedAnchor", 2048);
        b.Align();
        b.Transfer(vector, "m_ConnectedAnchor", 2048);
        b.Transfer(flag, "m_UseSpring");
        b.Align();
        b.Transfer(spring, "m_Spring");
        b.Transfer(flag, "m_UseMotor");
        b.Align();
        b.Transfer(motor, "m_Motor");
        b.Transfer(flag, "m_UseLimits");
        b.Align();
        b.Transfer(old, "m_Limits");
    });
    auto* loaded = Produce<HingeJoint>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*loaded, tree, bytes));
    EXPECT_EQ(loaded->GetLimits().min, -10.0f);
    EXPECT_EQ(loaded->GetLimits().max, 20.0f);
    EXPECT_EQ(loaded->GetLimits().bounciness, 0.75f);
}

// The joints' seeds of fuzz/corpus/PhysicsComponentsFuzz: the first byte is the class's place in the program's list
// (6 hinge, 7 fixed, 8 spring, 9 constant force; the high bit runs the consistency check first), then the object.
TEST_F(JointStoredFormTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    auto seed = [folder](const char* name, uint8_t first, Object& object) {
        WriteComponentSeed(folder, name, first, object);
    };
    // The sample's wicket: limited, on a vertical axis at one edge.
    auto* wicket = Produce<HingeJoint>();
    wicket->SetAnchor(Vector3f(-0.4f, 0, 0));
    wicket->SetAxis(Vector3f(0, 1, 0));
    JointLimits limits;
    limits.max = 60;
    wicket->SetLimits(limits);
    wicket->SetUseLimits(true);
    seed("hinge-limited", 6, *wicket);
    auto* sprung = Produce<HingeJoint>();
    JointSpring spring;
    spring.spring = 20;
    spring.damper = 2;
    spring.targetPosition = 90;
    sprung->SetSpring(spring);
    sprung->SetUseSpring(true);
    sprung->SetUseLimits(true);
    seed("hinge-spring", 6, *sprung);
    auto* motored = Produce<HingeJoint>();
    JointMotor motor;
    motor.targetVelocity = -45;
    motor.force = 10;
    motor.freeSpin = 1;
    motored->SetMotor(motor);
    motored->SetUseMotor(true);
    motored->SetBreakTorque(5);
    seed("hinge-motor", 6, *motored);
    auto* fixed = Produce<FixedJoint>();
    fixed->SetBreakForce(10);
    fixed->SetEnableCollision(true);
    seed("fixed-breakable", 7, *fixed);
    auto* range = Produce<SpringJoint>();
    range->SetMinDistance(5);
    range->SetMaxDistance(3);
    range->SetAnchor(Vector3f(0, 0.5f, 0));
    seed("spring-range", 8, *range);
    auto* push = Produce<ConstantForce>();
    push->m_Force = Vector3f(0, 9.81f, 0);
    push->m_RelativeTorque = Vector3f(0, 2, 0);
    seed("constant-force", 9, *push);
    // The bad-data rows: values that are no numbers, read as stored and through the consistency check. The
    // setters would clamp them, so they are written over the stored bytes: the spring's stiffness at 68, the
    // motor's speed at 84, the limits' min and bounciness at 100 and 108.
    auto* damaged = Produce<HingeJoint>();
    const float nan = std::nanf("");
    damaged->SetAxis(Vector3f(nan, 0, 0));
    damaged->SetBreakForce(nan);
    damaged->SetUseSpring(true);
    damaged->SetUseLimits(true);
    dynamic_array<uint8_t> stored;
    ASSERT_TRUE(WriteObjectToBuffer(*damaged, stored));
    ASSERT_EQ(stored.size(), 130u);
    for (size_t offset : {68u, 84u, 100u, 108u})
        std::memcpy(stored.data() + offset, &nan, sizeof(nan));
    for (uint8_t first : {uint8_t(6), uint8_t(0x80 | 6)}) {
        std::vector<uint8_t> data{first};
        data.insert(data.end(), stored.begin(), stored.end());
        WriteFuzzSeed(folder, first == 6 ? "nan-hinge" : "nan-hinge-checked", data);
    }
    auto* nanPush = Produce<ConstantForce>();
    nanPush->m_Torque = Vector3f(nan, 0, std::numeric_limits<float>::infinity());
    seed("nan-constant-force", 9, *nanPush);
}
