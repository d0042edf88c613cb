#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlaybackState.h"
#include "Runtime/Animation/Tests/Support/StoredLayouts.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/ByteSwap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The Animator's stored form: its fields in order with their layout, every way its data is read, and Reset.
namespace {
using storedlayouts::ChildFields;

struct StoredAnimator
{
    int avatar = 0;
    int controller = 0;
    int32_t cullingMode = 0;
    int32_t updateMode = 0;
    bool applyRootMotion = false;
    bool linearVelocityBlending = false;
    bool hasTransformHierarchy = true;
    bool allowConstantClipSampling = true;
};

// The stored bytes written out by hand (references as instance IDs): the behaviour's game object and enabled flag,
// padding, both references, the two integers, two booleans, padding, two booleans, padding.
class StoredBytes
{
public:
    explicit StoredBytes(bool swap) : m_Swap(swap) {}

    template <typename T> void Put(T value)
    {
        if (m_Swap)
            SwapEndianBytes(value);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), bytes, bytes + sizeof(T));
    }
    void Reference(int instanceID)
    {
        Put<int32_t>(instanceID);
        Put<int64_t>(0);
    }
    void Align()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
    }

    dynamic_array<uint8_t> data{kMemSerialization};

private:
    bool m_Swap;
};

dynamic_array<uint8_t> StoredForm(const StoredAnimator& stored, bool swap)
{
    StoredBytes bytes(swap);
    bytes.Reference(0);
    bytes.Put<uint8_t>(1);
    bytes.Align();
    bytes.Reference(stored.avatar);
    bytes.Reference(stored.controller);
    bytes.Put(stored.cullingMode);
    bytes.Put(stored.updateMode);
    bytes.Put<uint8_t>(stored.applyRootMotion);
    bytes.Put<uint8_t>(stored.linearVelocityBlending);
    bytes.Align();
    bytes.Put<uint8_t>(stored.hasTransformHierarchy);
    bytes.Put<uint8_t>(stored.allowConstantClipSampling);
    bytes.Align();
    return bytes.data;
}

void ExpectStored(const Animator& animator, const StoredAnimator& stored)
{
    EXPECT_EQ(animator.GetAvatarReference().GetInstanceID(), stored.avatar);
    EXPECT_EQ(animator.GetControllerReference().GetInstanceID(), stored.controller);
    EXPECT_EQ(animator.GetCullingMode(), stored.cullingMode);
    EXPECT_EQ(animator.GetUpdateMode(), stored.updateMode);
    EXPECT_EQ(animator.GetApplyRootMotion(), stored.applyRootMotion);
    EXPECT_EQ(animator.GetLinearVelocityBlending(), stored.linearVelocityBlending);
    EXPECT_EQ(animator.GetHasTransformHierarchy(), stored.hasTransformHierarchy);
    EXPECT_EQ(animator.GetAllowConstantClipSamplingOptimization(), stored.allowConstantClipSampling);
}

class AnimatorStoredForm : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        ObjectModelTest::SetUp();
    }

    Animator* Read(const dynamic_array<uint8_t>& bytes, bool swap, bool withLayout)
    {
        Animator* animator = Produce<Animator>();
        const uint32_t flags = swap ? uint32_t(kSwapByteOrder) : 0u;
        bool read = false;
        if (withLayout) {
            TypeTree layout;
            GenerateTypeTree(*animator, layout);
            read = ReadObjectWithTypeTree(*animator, layout, bytes, flags);
        } else {
            read = swap ? ReadSwappedObjectFromBuffer(*animator, bytes) : ReadObjectFromBuffer(*animator, bytes);
        }
        EXPECT_TRUE(read);
        return animator;
    }
};

TEST_F(AnimatorStoredForm, LayoutListsTheFieldsInOrderWithTheirSizesAndFlags)
{
    Animator* animator = Produce<Animator>();
    TypeTree layout;
    GenerateTypeTree(*animator, layout);
    const TypeTreeIterator root(&layout, 0);
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "Animator");
    EXPECT_EQ(root.Node().m_Version, 3);
    EXPECT_EQ(
        ChildFields(layout, ""),
        (std::vector<std::string>{"m_GameObject PPtr<GameObject>", "m_Enabled UInt8", "m_Avatar PPtr<Avatar>",
                                  "m_Controller PPtr<RuntimeAnimatorController>", "m_CullingMode int",
                                  "m_UpdateMode int", "m_ApplyRootMotion bool", "m_LinearVelocityBlending bool",
                                  "m_HasTransformHierarchy bool", "m_AllowConstantClipSamplingOptimization bool"}));
    EXPECT_EQ(ChildFields(layout, "m_Controller"), (std::vector<std::string>{"m_FileID int", "m_PathID SInt64"}));
    struct Field
    {
        const char* name;
        int32_t byteSize;
        bool toggle;
        bool aligns;
    };
    const Field fields[] = {
        {"m_CullingMode", 4, false, false},          {"m_UpdateMode", 4, false, false},
        {"m_ApplyRootMotion", 1, true, false},       {"m_LinearVelocityBlending", 1, true, true},
        {"m_HasTransformHierarchy", 1, true, false}, {"m_AllowConstantClipSamplingOptimization", 1, true, true}};
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        const TypeTreeNode& node = root.FindChildByPath(field.name).Node();
        EXPECT_EQ(node.m_ByteSize, field.byteSize);
        EXPECT_EQ((node.m_MetaFlag & 0x800000u) != 0, field.toggle);
        EXPECT_EQ((node.m_MetaFlag & kAlignBytesFlag) != 0, field.aligns);
    }
    // The behaviour's flag pads before the references.
    EXPECT_NE(root.FindChildByPath("m_Enabled").Node().m_MetaFlag & kAlignBytesFlag, 0u);
}

TEST_F(AnimatorStoredForm, ConstructionDefaultsAreStoredAsWrittenByHand)
{
    Animator* animator = Produce<Animator>();
    EXPECT_FLOAT_EQ(animator->GetSpeed(), 1.0f);
    EXPECT_TRUE(animator->GetLogWarnings());
    EXPECT_TRUE(animator->GetFireEvents());
    EXPECT_FALSE(animator->IsVisible());
    EXPECT_EQ(animator->GetRecorderMode(), kRecorderOff);
    dynamic_array<uint8_t> written(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(*animator, written));
    const dynamic_array<uint8_t> expected = StoredForm(StoredAnimator{}, false);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data(), expected.size()), 0);
}

TEST_F(AnimatorStoredForm, EveryFieldReadsBackInBothByteOrdersWithAndWithoutLayout)
{
    Avatar* avatar = Produce<Avatar>();
    AnimatorController* controller = Produce<AnimatorController>();
    const StoredAnimator cases[] = {
        {},
        {avatar->GetInstanceID(), controller->GetInstanceID(), kCullEverything, kUpdateUnscaledTime, true, true, false,
         false},
        {0, controller->GetInstanceID(), kCullWriteBack, kUpdateAnimatePhysics, false, true, true, false},
        // Stored values outside the enumerations are kept as stored.
        {avatar->GetInstanceID(), 0, 0x01020304, 7, true, false, false, true},
    };
    for (const StoredAnimator& stored : cases) {
        for (bool swap : {false, true}) {
            for (bool withLayout : {false, true}) {
                SCOPED_TRACE(testing::Message() << "culling " << stored.cullingMode << (swap ? " swapped" : "")
                                                << (withLayout ? " with layout" : ""));
                Animator* animator = Read(StoredForm(stored, swap), swap, withLayout);
                ExpectStored(*animator, stored);
                // What it writes is what it read.
                dynamic_array<uint8_t> written(kMemSerialization);
                ASSERT_TRUE(WriteObjectToBuffer(*animator, written, swap ? uint32_t(kSwapByteOrder) : 0u));
                const dynamic_array<uint8_t> expected = StoredForm(stored, swap);
                ASSERT_EQ(written.size(), expected.size());
                EXPECT_EQ(std::memcmp(written.data(), expected.data(), expected.size()), 0);
            }
        }
    }
}

TEST_F(AnimatorStoredForm, TruncatedDataIsReportedAsNotRead)
{
    dynamic_array<uint8_t> bytes = StoredForm(StoredAnimator{}, false);
    bytes.resize_uninitialized(bytes.size() - 5);
    Animator* animator = Produce<Animator>();
    EXPECT_FALSE(ReadObjectFromBuffer(*animator, bytes));
    EXPECT_FALSE(ReadSwappedObjectFromBuffer(*animator, bytes));
}

TEST_F(AnimatorStoredForm, RemappingVisitsTheAvatarThenTheControllerAfterTheBase)
{
    Avatar* avatar = Produce<Avatar>();
    AnimatorController* controller = Produce<AnimatorController>();
    StoredAnimator stored;
    stored.avatar = avatar->GetInstanceID();
    stored.controller = controller->GetInstanceID();
    Animator* animator = Read(StoredForm(stored, false), false, false);
    storedlayouts::RecordingRemap remap;
    ReferenceRemapTransfer transfer(0, true, &remap);
    animator->VirtualTransferVisitPPtrs(transfer);
    ASSERT_GE(remap.visited.size(), 2u);
    EXPECT_EQ(std::vector<int>(remap.visited.end() - 2, remap.visited.end()),
              (std::vector<int>{stored.avatar, stored.controller}));
    EXPECT_EQ(animator->GetAvatarReference().GetInstanceID(), stored.avatar - 100);
    EXPECT_EQ(animator->GetControllerReference().GetInstanceID(), stored.controller - 100);
}

TEST_F(AnimatorStoredForm, ResetKeepsVelocityBlendingAndConstantClipSampling)
{
    const StoredAnimator stored{0, 0, kCullEverything, kUpdateAnimatePhysics, true, true, false, false};
    for (bool keptValue : {false, true}) {
        SCOPED_TRACE(keptValue);
        StoredAnimator given = stored;
        given.linearVelocityBlending = keptValue;
        given.allowConstantClipSampling = keptValue;
        Animator* animator = Read(StoredForm(given, false), false, false);
        animator->Reset();
        StoredAnimator expected;
        expected.linearVelocityBlending = keptValue;
        expected.allowConstantClipSampling = keptValue;
        ExpectStored(*animator, expected);
    }
}

TEST_F(AnimatorStoredForm, ModuleRecordsItsClassesInOrder)
{
    // Recording the module's classes again names each class as already recorded, in the order it records them.
    ReportCapture capture;
    RegisterAnimationClasses();
    const std::string& text = capture.Finish();
    std::vector<int> order;
    const std::string prefix = "ClassID: ";
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        order.push_back(std::stoi(text.substr(at + prefix.size())));
    EXPECT_EQ(order, (std::vector<int>{111, 74, 93, 91, 95, 90, 207, 221}));
    const ClassRegistration* registration = FindClassInfo(Animator::kClassID);
    ASSERT_NE(registration, nullptr);
    EXPECT_STREQ(ClassIDToName(Animator::kClassID), "Animator");
    EXPECT_EQ(GetSuperClassID(Animator::kClassID), DirectorPlayer::kClassID);
    EXPECT_FALSE(registration->isAbstract);
}

// The playback phases each mode schedules in are shown on the sample's gate (AnimatorLifecycleTests).
TEST_F(AnimatorStoredForm, UpdateModePicksTheTimeMode)
{
    const std::pair<int32_t, int32_t> cases[] = {{kUpdateNormal, kDirectorTimeScaledAlt},
                                                 {kUpdateAnimatePhysics, kDirectorTimeScaledAlt},
                                                 {kUpdateUnscaledTime, kDirectorTimeUnscaled}};
    for (const auto& [updateMode, timeMode] : cases) {
        SCOPED_TRACE(updateMode);
        StoredAnimator stored;
        stored.updateMode = updateMode;
        Animator* animator = Read(StoredForm(stored, false), false, false);
        EXPECT_EQ(animator->GetTimeUpdateMode(), timeMode);
    }
}
} // namespace
