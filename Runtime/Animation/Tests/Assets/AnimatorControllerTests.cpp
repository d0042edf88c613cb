#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/ControllerClipBindings.h"
#include "Runtime/Animation/Assets/OwnedBlobTransfer.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobMemoryRefused.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ControllerFixtures.h"
#include "Runtime/Animation/Tests/Support/StoredLayouts.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using animation::AnimationSetBindings;
using animation::ControllerConstant;
using storedlayouts::kStoredForms;
using storedlayouts::ReadStored;
using storedlayouts::StoredForm;
using storedlayouts::WriteFlagsFor;

namespace {
// Stands for an Animator: its list links to the controller's users list.
class ControllerUser : public NamedObject
{
public:
    static constexpr int kClassID = 326; // unused by the engine
    ControllerUser(int label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<ControllerUser, NamedObject>("ControllerUser", false); }

    UserList m_Users;
};

std::vector<std::string> g_ControllerLog;
// Whether the watched controller still had its blob when a user heard from it.
std::vector<bool> g_HadBlob;
AnimatorController* g_WatchedController = nullptr;

void RecordControllerMessage(Component* receiver, int messageID, MessageData&)
{
    g_ControllerLog.push_back(std::string(reinterpret_cast<Object*>(receiver)->GetName()) + " " +
                              GetMessageHandler()->GetMessageName(messageID));
    if (g_WatchedController)
        g_HadBlob.push_back(g_WatchedController->GetAsset() != nullptr);
}

ControllerConstant* BuildEmptyController(BlobAllocator& allocator, void*)
{
    return NewBlobElements<ControllerConstant>(allocator, 1);
}

// A muscle clip of one constant float curve, so the set gives the clip maps.
animation::ClipMuscleConstant* BuildOneCurveClip(BlobAllocator& allocator, void*)
{
    clipsetfixtures::SetClip clip(allocator, 0, 0, {0.5f}, {clipsetfixtures::FloatCurve(7, 9)});
    return clip.muscle;
}

// Two states of one layer, "Down" going to the given state when "Raise" is set: 1 is "Up", 5 lies past the states.
ControllerConstant* BuildGateController(BlobAllocator& allocator, void* context)
{
    using namespace controllerfixtures;
    const uint32_t destination = *static_cast<const uint32_t*>(context);
    const uint32_t raise = ComputeStringCRC32("Raise");
    const ParameterLayout parameters = NewParameterLayout({{raise, animation::kBoolValue}}, allocator);
    animation::ConditionConstant condition;
    condition.m_ConditionMode = 1;
    condition.m_EventID = raise;
    animation::StateConstant* states[] = {
        NewState({NewTransition(destination, {condition}, allocator)}, {nullptr}, allocator),
        NewState({}, {nullptr}, allocator)};
    states[0]->m_NameID = ComputeStringCRC32("Down");
    states[1]->m_NameID = ComputeStringCRC32("Up");
    animation::StateMachineConstant* machine =
        animation::NewStateMachineConstant(states, 2, 0, nullptr, 0, nullptr, 0, 1, allocator);
    animation::LayerConstant* layer = animation::CreateLayerConstant(0, 0, allocator);
    return animation::CreateControllerConstant(1, &layer, 1, &machine, parameters.constant, parameters.defaults,
                                               allocator);
}

class AnimatorControllerTest : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        RegisterClassCallbacks(ControllerUser::kClassID, &ControllerUser::RegisterClass, nullptr, nullptr, nullptr);
        SerializeTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        RegisterMessageCallback(ControllerUser::kClassID, kOnDidModifyAnimatorController, &RecordControllerMessage, 0);
        FinishMessageRegistration();
        g_ControllerLog.clear();
        g_HadBlob.clear();
        g_WatchedController = nullptr;
    }

    ControllerUser* NewUser(const char* name, RuntimeAnimatorController& controller)
    {
        ControllerUser* user = Produce<ControllerUser>();
        user->SetName(name);
        EXPECT_TRUE(controller.GetUserList().LinkList(user->m_Users));
        return user;
    }

    AnimationClip* NewPlayableClip()
    {
        AnimationClip* clip = Produce<AnimationClip>();
        EXPECT_TRUE(clip->BuildMuscleClip(&BuildOneCurveClip, nullptr));
        clip->GetBindingConstant().genericBindings.push_back(clipsetfixtures::FloatCurve(7, 9));
        return clip;
    }

    static AnimationClipReferences References(std::initializer_list<int> instanceIDs)
    {
        AnimationClipReferences references(kMemDynamicArray);
        for (int id : instanceIDs)
            references.push_back(PPtr<AnimationClip>(id));
        return references;
    }
};

TEST_F(AnimatorControllerTest, NeverLoadedControllerHasNoBlobNoSetAndIsWrittenWithAnEmptyConstant)
{
    AnimatorController* controller = Produce<AnimatorController>();
    EXPECT_EQ(nullptr, controller->GetAsset());
    controller->AwakeAfterLoad(0);
    EXPECT_EQ(nullptr, controller->GetAnimationSetBindings());
    EXPECT_EQ(0u, controller->GetBlobAllocator().GetBlockCount());

    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*controller, bytes, 0));
    const ControllerConstant* written = controller->GetAsset();
    ASSERT_NE(nullptr, written);
    EXPECT_EQ(0u, written->m_LayerCount);
    EXPECT_TRUE(written->m_LayerArray.IsNull());
}

TEST_F(AnimatorControllerTest, StringFromIDAnswersTheTableAndEmptyForAnAbsentHash)
{
    AnimatorController* controller = Produce<AnimatorController>();
    controller->SetString(0x1234u, "Base Layer");
    controller->SetString(0xFFFFFFFFu, "Speed");
    EXPECT_EQ(EngineString("Base Layer"), controller->StringFromID(0x1234u));
    EXPECT_EQ(EngineString("Speed"), controller->StringFromID(0xFFFFFFFFu));
    EXPECT_EQ(EngineString(), controller->StringFromID(0x1235u));
    EXPECT_EQ(EngineString(), controller->StringFromID(0u));
}

TEST_F(AnimatorControllerTest, ClipChangesAndDeletionsReachTheUsersAsControllerChanges)
{
    AnimatorController* controller = Produce<AnimatorController>();
    AnimationClip* clip = NewPlayableClip();
    controller->SetAnimationClips(References({clip->GetInstanceID()}));
    controller->UpdateClipRegistrations();
    NewUser("animator", *controller);

    clip->ClipWasModified();
    EXPECT_EQ((std::vector<std::string>{"animator OnDidModifyAnimatorController"}), g_ControllerLog);

    g_ControllerLog.clear();
    DeleteObject(clip);
    EXPECT_EQ((std::vector<std::string>{"animator OnDidModifyAnimatorController"}), g_ControllerLog);
    EXPECT_EQ(0u, controller->GetClipRegistrations().GetLinkCount());
}

TEST_F(AnimatorControllerTest, DeletingTheControllerTellsEachUserOnceAfterTheBlobIsGoneAndLeavesNoClipLinks)
{
    AnimatorController* controller = Produce<AnimatorController>();
    AnimationClip* clip = NewPlayableClip();
    AnimationClip* other = NewPlayableClip();
    // A clip listed twice links twice; a zero entry links nothing.
    controller->SetAnimationClips(References({clip->GetInstanceID(), 0, other->GetInstanceID(), clip->GetInstanceID()}));
    ASSERT_TRUE(controller->BuildController(&BuildEmptyController, nullptr));
    controller->AwakeAfterLoad(0);
    ASSERT_NE(nullptr, controller->GetAnimationSetBindings());
    EXPECT_EQ(2u, clip->GetUserList().GetLinkCount());
    EXPECT_EQ(1u, other->GetUserList().GetLinkCount());
    ControllerUser* first = NewUser("first", *controller);
    ControllerUser* second = NewUser("second", *controller);

    g_WatchedController = controller;
    DeleteObject(controller);
    g_WatchedController = nullptr;

    EXPECT_EQ((std::vector<std::string>{"second OnDidModifyAnimatorController", "first OnDidModifyAnimatorController"}),
              g_ControllerLog);
    EXPECT_EQ((std::vector<bool>{false, false}), g_HadBlob);
    EXPECT_EQ(0u, clip->GetUserList().GetLinkCount());
    EXPECT_EQ(0u, other->GetUserList().GetLinkCount());
    EXPECT_EQ(0u, first->m_Users.GetLinkCount());
    EXPECT_EQ(0u, second->m_Users.GetLinkCount());
}

TEST_F(AnimatorControllerTest, AwakeBuildsTheSetOnceKeepingMissingClipsAsEntriesWithoutMaps)
{
    AnimatorController* controller = Produce<AnimatorController>();
    AnimationClip* clip = NewPlayableClip();
    const int missing = clip->GetInstanceID() + 1000;
    controller->SetAnimationClips(References({missing, clip->GetInstanceID(), 0}));
    ASSERT_TRUE(controller->BuildController(&BuildEmptyController, nullptr));
    controller->AwakeAfterLoad(0);
    const AnimationSetBindings* set = controller->GetAnimationSetBindings();
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(3, set->m_AnimationSet->m_ClipCount);
    const animation::AnimationClipSetEntry* entries = set->m_AnimationSet->m_Entries;
    EXPECT_EQ(nullptr, entries[0].m_Clip.clip);
    EXPECT_FALSE(entries[0].HasMaps());
    EXPECT_EQ(clip, entries[1].m_Clip.clip);
    EXPECT_TRUE(entries[1].HasMaps());
    EXPECT_EQ(nullptr, entries[2].m_Clip.clip);
    EXPECT_FALSE(entries[2].HasMaps());
    EXPECT_EQ(1u, set->m_FloatBindingCount);

    // An existing set is never rebuilt.
    controller->AwakeAfterLoad(0);
    EXPECT_EQ(set, controller->GetAnimationSetBindings());
}

TEST_F(AnimatorControllerTest, BindingsFromClipReferencesNeedAController)
{
    AnimationClip* clip = NewPlayableClip();
    BlobBlockAllocator allocator;
    EXPECT_EQ(nullptr, CreateControllerBindingsFromClipReferences(nullptr, References({clip->GetInstanceID()}),
                                                                  allocator));
    EXPECT_EQ(0u, allocator.GetBlockCount());
}

class AnimatorControllerTestWithGate : public AnimatorControllerTest
{
protected:
    AnimatorController* NewGateController(uint32_t destination)
    {
        AnimatorController* controller = Produce<AnimatorController>();
        controller->SetName("GateController");
        controller->SetString(ComputeStringCRC32("Raise"), "Raise");
        EXPECT_TRUE(controller->BuildController(&BuildGateController, &destination));
        return controller;
    }
};

TEST_F(AnimatorControllerTestWithGate, StoredControllerRoundTripsInBothByteOrdersAndThroughItsLayout)
{
    AnimatorController* controller = NewGateController(1);
    for (StoredForm form : kStoredForms) {
        SCOPED_TRACE(int(form));
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(*controller, bytes, form == StoredForm::kSwapped ? uint32_t(kSwapByteOrder) : 0u));
        AnimatorController* read = Produce<AnimatorController>();
        ASSERT_TRUE(ReadStored(*read, bytes, form));
        const ControllerConstant* constant = read->GetAsset();
        ASSERT_NE(nullptr, constant);
        EXPECT_EQ(controller->GetControllerSize(), read->GetControllerSize());
        ASSERT_EQ(1u, constant->m_LayerCount);
        ASSERT_EQ(1u, constant->m_StateMachineCount);
        const animation::StateMachineConstant& machine = *constant->m_StateMachineArray[0];
        ASSERT_EQ(2u, machine.m_StateConstantCount);
        EXPECT_EQ(ComputeStringCRC32("Up"), machine.m_StateConstantArray[1]->m_NameID);
        const animation::StateConstant& down = *machine.m_StateConstantArray[0];
        EXPECT_EQ(ComputeStringCRC32("Down"), down.m_NameID);
        ASSERT_EQ(1u, down.m_TransitionConstantCount);
        const animation::TransitionConstant& transition = *down.m_TransitionConstantArray[0];
        EXPECT_EQ(1u, transition.m_DestinationState);
        ASSERT_EQ(1u, transition.m_ConditionConstantCount);
        EXPECT_EQ(ComputeStringCRC32("Raise"), transition.m_ConditionConstantArray[0]->m_EventID);
        ASSERT_NE(nullptr, constant->m_Values.Get());
        EXPECT_EQ(1u, constant->m_Values->m_Count);
        EXPECT_EQ(EngineString("Raise"), read->StringFromID(ComputeStringCRC32("Raise")));

        // What was read writes the same bytes again.
        dynamic_array<uint8_t> again;
        ASSERT_TRUE(WriteObjectToBuffer(*read, again, form == StoredForm::kSwapped ? uint32_t(kSwapByteOrder) : 0u));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()));
    }
}

TEST_F(AnimatorControllerTestWithGate, DamagedControllerIsReportedAndKeepsNoBlob)
{
    AnimatorController* controller = NewGateController(5);
    for (StoredForm form : kStoredForms) {
        SCOPED_TRACE(int(form));
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(*controller, bytes, form == StoredForm::kSwapped ? uint32_t(kSwapByteOrder) : 0u));
        AnimatorController* read = Produce<AnimatorController>();
        ReportCapture capture;
        ReadStored(*read, bytes, form);
        EXPECT_TRUE(capture.Contains("AnimatorController 'GateController' is damaged ("));
        EXPECT_TRUE(capture.Contains("); Animators using it stay unbound."));
        EXPECT_EQ(nullptr, read->GetAsset());
        read->AwakeAfterLoad(0);
        EXPECT_EQ(nullptr, read->GetAnimationSetBindings());
    }
}

// A controller the blob memory has no room for is reported as out of memory, not as damaged data; it keeps no blob,
// and its table of strings, stored after the blob, is read from where it lies.
TEST_F(AnimatorControllerTestWithGate, ControllerWithoutMemoryIsReportedAsOutOfMemoryAndItsStringsRead)
{
    SKIP_WHERE_ADDRESS_SPACE_CANNOT_BE_LIMITED();
    const storedlayouts::StoredCopies stored = storedlayouts::WriteEveryForm(*NewGateController(1));
    const int status = blobmemory::RunWithBlobMemoryRefused([&] {
        for (size_t index = 0; index < stored.bytes.size(); ++index) {
            SCOPED_TRACE(index);
            AnimatorController* read = Produce<AnimatorController>();
            std::string reports;
            EXPECT_TRUE(storedlayouts::ReadStoredCopy(*read, stored, index, reports));
            storedlayouts::ExpectReportedOutOfMemory(reports, "AnimatorController 'GateController'",
                                                     "Animators using it stay unbound.");
            EXPECT_EQ(nullptr, read->GetAsset());
            EXPECT_EQ(0u, read->GetBlobAllocator().GetBlockCount());
            EXPECT_EQ(EngineString("Raise"), read->StringFromID(ComputeStringCRC32("Raise")));
        }
    });
    EXPECT_EQ(0, status);
}

TEST_F(AnimatorControllerTestWithGate, HugeStoredSizeSetsAsideNoMoreThanTheDataHolds)
{
    AnimatorController* controller = NewGateController(1);
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(*controller, bytes, swapped ? uint32_t(kSwapByteOrder) : 0u));
        // The stored size follows the name: its length, "GateController" (14 bytes) and two bytes of alignment.
        const size_t sizeOffset = 4 + 16;
        ASSERT_LT(sizeOffset + 4, bytes.size());
        uint32_t stored = 0;
        std::memcpy(&stored, bytes.data() + sizeOffset, 4);
        ASSERT_EQ(swapped ? __builtin_bswap32(controller->GetControllerSize()) : controller->GetControllerSize(), stored);
        const uint32_t huge = 0xFFFFFFF0u;
        std::memcpy(bytes.data() + sizeOffset, &huge, 4);
        AnimatorController* read = Produce<AnimatorController>();
        ASSERT_TRUE(swapped ? ReadSwappedObjectFromBuffer(*read, bytes) : ReadObjectFromBuffer(*read, bytes));
        ASSERT_NE(nullptr, read->GetAsset());
        EXPECT_EQ(2u, read->GetAsset()->m_StateMachineArray[0]->m_StateConstantCount);
        EXPECT_LE(read->GetBlobAllocator().GetCurrentBlockCapacity(),
                  std::max<size_t>(bytes.size() * kMaxBlobBytesPerStoredByte, read->GetBlobAllocator().GetBlockSize()));
    }
}
} // namespace
