// The Animator's frame update on the sample's gate: the director's phases advance its controller, evaluate the
// gate's clips and write the bar's position back; time modes, culling and updates by hand decide when. A humanoid
// made in memory shows the IK passes, and an Animator made in memory with the scripting runtime running shows what
// scripts hear.
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Binding/SkeletonBinding.h"
#include "Runtime/Animation/Binding/TransformPathHash.h"
#include "Runtime/Animation/Components/StateMachineBehaviours.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"
#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ControllerFixtures.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Tests/Playables/PlayableTestSupport.h"
#include "Runtime/Animation/Tests/Support/ChimeController.h"
#include "Runtime/Animation/Tests/Support/GateAnimatorFixture.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/MessageHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Takes its Animator's move and rebinds the Animator while doing so, as a script may.
class RebindingMover : public Behaviour
{
public:
    static constexpr int kClassID = 325; // unused by the engine
    RebindingMover(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Behaviour::Transfer(transfer); }
    static void RegisterClass() { RegisterDerivedClass<RebindingMover, Behaviour>("RebindingMover", false); }
    static void InitializeClass() { RegisterMessageCallback(kClassID, kOnAnimatorMove, &OnAnimatorMove, 0); }
    static void OnAnimatorMove(Component* component, int, MessageData&)
    {
        ++moves;
        auto* animator =
            static_cast<Animator*>(component->GetGameObject().FindComponentExactClass(Animator::kClassID));
        if (!animator)
            return;
        if (updateInstead)
            animator->Update(0.1f);
        else
            animator->Rebind();
    }
    static inline int moves = 0;
    // Asks for another update of the Animator from within its own instead of rebinding it.
    static inline bool updateInstead = false;
};
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(inline, RebindingMover)

// Notes the Animator messages its object gets: the layer of each "OnAnimatorIK", the number of "OnAnimatorMove".
class AnimatorMessageLog : public Behaviour
{
public:
    static constexpr int kClassID = 326; // unused by the engine
    AnimatorMessageLog(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Behaviour::Transfer(transfer); }
    static void RegisterClass() { RegisterDerivedClass<AnimatorMessageLog, Behaviour>("AnimatorMessageLog", false); }
    static void InitializeClass()
    {
        RegisterMessageCallback(kClassID, kOnAnimatorIK, &OnAnimatorIK, kMessageParameterInt);
        RegisterMessageCallback(kClassID, kOnAnimatorMove, &OnAnimatorMove, 0);
        RegisterMessageCallback(kClassID, kOnTransformChanged, &OnTransformChanged, kMessageParameterInt);
    }
    static void OnAnimatorIK(Component*, int, MessageData& data) { ikLayers.push_back(data.value); }
    static void OnAnimatorMove(Component*, int, MessageData&) { ++moves; }
    static void OnTransformChanged(Component* component, int, MessageData& data)
    {
        transformChanges.emplace_back(component->GetGameObject().GetName(), int(data.value));
    }
    static inline std::vector<intptr_t> ikLayers;
    static inline int moves = 0;
    // The object's name and the bits of each "OnTransformChanged".
    static inline std::vector<std::pair<std::string, int>> transformChanges;
};
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(inline, AnimatorMessageLog)

// Steers its humanoid's left hand in "OnAnimatorIK" towards a goal, and notes what the IK accessors answer there.
class IKSteering : public Behaviour
{
public:
    static constexpr int kClassID = 322; // unused by the engine
    IKSteering(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Behaviour::Transfer(transfer); }
    static void RegisterClass() { RegisterDerivedClass<IKSteering, Behaviour>("IKSteering", false); }
    static void InitializeClass()
    {
        RegisterMessageCallback(kClassID, kOnAnimatorIK, &OnAnimatorIK, kMessageParameterInt);
    }
    static void OnAnimatorIK(Component* component, int, MessageData&)
    {
        auto* animator = static_cast<Animator*>(component->GetGameObject().FindComponentExactClass(Animator::kClassID));
        if (!animator)
            return;
        inPass = animator->IsInIKPass();
        animator->SetIKPositionWeight(kLeftHand, 1.0f);
        animator->SetIKPosition(kLeftHand, goal);
        animator->SetIKRotation(kRightHand, turn);
        turnRead = animator->GetIKRotation(kRightHand);
        animator->SetIKRotationWeight(kRightHand, 0.0f);
        animator->SetIKPosition(4, goal); // no such goal
        animator->SetLookAtWeight(1.0f, 0.5f, 1.0f, 0.0f, 0.5f);
        const math::float4 weights = animator->GetAvatarSet().workspace->m_HumanPose->m_LookAtWeight;
        lookAt = {weights.x(), weights.y(), weights.z(), weights.w()};
        animator->SetLookAtWeight(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    static constexpr int32_t kLeftHand = 2;
    static constexpr int32_t kRightHand = 3;
    static inline Vector3f goal;
    static inline Quaternionf turn;
    static inline bool inPass = false;
    static inline Quaternionf turnRead;
    static inline std::vector<float> lookAt;
};
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(inline, IKSteering)

namespace {

constexpr float kFrame = 1.0f / 30.0f;

uint32_t RaiseHash()
{
    return static_cast<uint32_t>(Animator::StringToHash("Raise"));
}

// The bits of every local place under the Animator's object and of each layer's current state: what a restored
// frame must give back exactly.
std::vector<uint32_t> PoseAndStateBits(Animator& animator)
{
    std::vector<uint32_t> bits;
    const auto add = [&bits](float value) {
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof(word));
        bits.push_back(word);
    };
    const std::function<void(Transform&)> walk = [&](Transform& transform) {
        const Vector3f place = transform.GetLocalPosition();
        const Quaternionf turn = transform.GetLocalRotation();
        for (float value : {place.x, place.y, place.z, turn.x, turn.y, turn.z, turn.w})
            add(value);
        for (size_t child = 0; child < transform.GetChildrenCount(); ++child)
            walk(transform.GetChild(child));
    };
    walk(*animator.GetGameObject().QueryTransform());
    for (int32_t layer = 0; layer < animator.GetLayerCount(); ++layer) {
        AnimatorStateInfo info;
        animator.GetAnimatorStateInfo(layer, 0, info);
        bits.push_back(uint32_t(info.fullPathHash));
        add(info.normalizedTime);
        bits.push_back(animator.IsInTransition(layer) ? 1u : 0u);
    }
    return bits;
}

// Two layers of one motionless state each; only the second asks for the IK pass.
animation::ControllerConstant* BuildTwoLayerController(BlobAllocator& allocator, void*)
{
    const controllerfixtures::ParameterLayout parameters = controllerfixtures::NewParameterLayout({}, allocator);
    animation::StateMachineConstant* machines[2] = {};
    animation::LayerConstant* layers[2] = {};
    for (uint32_t index = 0; index < 2; ++index) {
        animation::StateConstant* state = controllerfixtures::NewState({}, {nullptr}, allocator);
        if (!state)
            return nullptr;
        machines[index] = animation::NewStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
        layers[index] = animation::CreateLayerConstant(index, 0, allocator);
        if (!machines[index] || !layers[index])
            return nullptr;
        layers[index]->m_IKPass = index == 1;
    }
    return animation::CreateControllerConstant(2, layers, 2, machines, parameters.constant, parameters.defaults,
                                               allocator);
}

class AnimatorFrameUpdateTest : public GateAnimatorTest
{
protected:
    void RecordMoreClassCallbacks() override
    {
        GateAnimatorTest::RecordMoreClassCallbacks();
        RegisterClassCallbacks(RebindingMover::kClassID, &RebindingMover::RegisterClass,
                               &RebindingMover::InitializeClass, nullptr, nullptr);
        RegisterClassCallbacks(AnimatorMessageLog::kClassID, &AnimatorMessageLog::RegisterClass,
                               &AnimatorMessageLog::InitializeClass, nullptr, nullptr);
        RegisterClassCallbacks(IKSteering::kClassID, &IKSteering::RegisterClass, &IKSteering::InitializeClass, nullptr,
                               nullptr);
    }

    // The transform that a human body bone of the humanoid drives; null when it has none.
    static Transform* HumanBoneTransform(Animator& humanoid, int32_t humanBone)
    {
        const animation::AvatarConstant* avatar = humanoid.GetAvatarConstant();
        const human::Human* human = avatar ? avatar->m_Human.Get() : nullptr;
        const animation::SkeletonBinding* skeleton = humanoid.GetAvatarSet().skeleton;
        if (!human || !skeleton || humanBone < 0 || humanBone >= human::kBoneCount)
            return nullptr;
        const int32_t humanNode = human->m_HumanBoneIndex[size_t(humanBone)];
        if (humanNode < 0 || uint32_t(humanNode) >= avatar->m_HumanSkeletonIndexCount)
            return nullptr;
        const int32_t node = avatar->m_HumanSkeletonIndexArray[humanNode];
        return node >= 0 && node < skeleton->m_NodeCount ? skeleton->m_NodeTransforms[node] : nullptr;
    }

    // A humanoid on the T-pose avatar, bound and drawn: one transform per avatar node below the Animator's object
    // ("Node<n>" at the node's default place), the avatar's node IDs made the hashes of those paths so that every
    // human node binds, and the two-layer controller. Null when something could not be made.
    Animator* MakeHumanoid()
    {
        BlobBlockAllocator allocator;
        avatar_fixture::TPoseAvatar figure(allocator);
        if (!figure.avatar)
            return nullptr;
        animation::Skeleton& skeleton = *figure.skeleton;
        animation::Skeleton& humanSkeleton = *figure.human.skeleton;
        GameObject* root = MakeGameObject("Humanoid");
        std::vector<Transform*> transforms{root->QueryTransform()};
        std::vector<uint32_t> states{kEmptyPathHashState};
        std::vector<uint32_t> oldIDs(skeleton.m_ID.Get(), skeleton.m_ID.Get() + skeleton.m_Count);
        skeleton.m_ID[0] = PathHashOfState(kEmptyPathHashState);
        for (uint32_t node = 1; node < skeleton.m_Count; ++node) {
            const int32_t parent = skeleton.m_Node[node].m_ParentId;
            if (parent < 0 || uint32_t(parent) >= node)
                return nullptr;
            const std::string name = "Node" + std::to_string(node);
            Transform* transform = MakeGameObject(name, transforms[size_t(parent)])->QueryTransform();
            const animation::xform& place = figure.defaultPose->m_X[node];
            transform->SetLocalPosition(Vector3f(place.t[0], place.t[1], place.t[2]));
            transform->SetLocalRotation(Quaternionf(place.q[0], place.q[1], place.q[2], place.q[3]));
            transforms.push_back(transform);
            states.push_back(AppendPathHash(states[size_t(parent)], name.c_str()));
            skeleton.m_ID[node] = PathHashOfState(states.back());
            figure.avatar->m_SkeletonNameIDArray[node] = ComputeStringCRC32(name.c_str());
        }
        // The human's skeleton names its nodes with the same IDs.
        for (uint32_t node = 0; node < humanSkeleton.m_Count; ++node)
            for (uint32_t avatarNode = 0; avatarNode < skeleton.m_Count; ++avatarNode)
                if (oldIDs[avatarNode] == humanSkeleton.m_ID[node])
                    humanSkeleton.m_ID[node] = skeleton.m_ID[avatarNode];

        Avatar* avatar = Make<Avatar>();
        avatar->SetName("Figure");
        AnimatorController* controller = Make<AnimatorController>();
        controller->SetName("TwoLayers");
        if (!avatar->AssignConstant(*figure.avatar, AvatarPathTable()) ||
            !controller->BuildController(&BuildTwoLayerController, nullptr))
            return nullptr;
        controller->AwakeAfterLoad(0);
        auto* animator = static_cast<Animator*>(AddComponent(*root, Animator::kClassID, nullptr, nullptr));
        if (!animator || !AddComponent(*root, AnimatorMessageLog::kClassID, nullptr, nullptr))
            return nullptr;
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(controller);
        return animator->EnsureInitialized() && animator->IsVisible() ? animator : nullptr;
    }

    // A copy of the Animator's object, its Animator bound; null when something failed.
    static Animator* CloneAnimator(Animator& animator)
    {
        auto* copy = static_cast<GameObject*>(CloneObject(&animator.GetGameObject()));
        auto* other = copy ? static_cast<Animator*>(copy->FindComponentExactClass(Animator::kClassID)) : nullptr;
        return other && other->EnsureInitialized() ? other : nullptr;
    }

    // Raises the gate and runs frames of the given length.
    float RaiseAndRun(Animator& animator, int frames, float seconds = kFrame)
    {
        EXPECT_EQ(animator.SetBool(RaiseHash(), true), kParameterDone);
        for (int frame = 0; frame < frames; ++frame)
            Frame(seconds);
        return BarHeight(animator);
    }
};

// Records frames frames and plays each recorded time back, the latest first: every restored frame gives the
// recorded pose and states bit for bit.
void ExpectPlaybackReproducesTheRecording(Animator& animator, const std::function<void()>& frame, int frames)
{
    animator.StartRecording(0);
    ASSERT_EQ(animator.GetRecorderMode(), kRecorderRecording);
    std::vector<std::pair<float, std::vector<uint32_t>>> recorded;
    for (int index = 0; index < frames; ++index) {
        frame();
        recorded.emplace_back(animator.GetRecorder().LastFrameTime(), PoseAndStateBits(animator));
    }
    ASSERT_EQ(animator.GetRecorder().GetFrameCount(), uint32_t(frames));
    EXPECT_FLOAT_EQ(animator.GetRecorderStartTime(), 0.0f);
    EXPECT_FLOAT_EQ(animator.GetRecorderStopTime(), recorded.back().first);
    animator.StopRecording();
    animator.StartPlayback();
    for (int index = frames - 1; index >= 0; --index) {
        animator.SetPlaybackTimeChecked(recorded[size_t(index)].first);
        EXPECT_EQ(animator.GetPlaybackTime(), recorded[size_t(index)].first);
        EXPECT_EQ(animator.GetPlaybackDeltaTime(), 0.0f);
        frame();
        EXPECT_EQ(PoseAndStateBits(animator), recorded[size_t(index)].second) << index;
    }
    animator.StopPlayback();
    EXPECT_EQ(animator.GetPlaybackTime(), -1.0f);
}

TEST_F(AnimatorFrameUpdateTest, PlayingBackEachRecordedTimeGivesTheRecordedPoseAndStatesOfAGenericAndAHumanoid)
{
    Animator* gate = LoadGateAnimator();
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ(gate->SetBool(RaiseHash(), true), kParameterDone);
    {
        SCOPED_TRACE("gate");
        ExpectPlaybackReproducesTheRecording(
            *gate, [this] { Frame(kFrame); }, 30);
    }
    Animator* humanoid = MakeHumanoid();
    ASSERT_NE(humanoid, nullptr);
    gate->SetEnabled(false);
    SCOPED_TRACE("humanoid");
    ExpectPlaybackReproducesTheRecording(
        *humanoid, [this] { Frame(kFrame); }, 30);
}

TEST_F(AnimatorFrameUpdateTest, RecordingWithANegativeSpeedWalksTheRecordedPosesBackwards)
{
    Animator* gate = LoadGateAnimator();
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ(gate->SetBool(RaiseHash(), true), kParameterDone);
    gate->StartRecording(0);
    std::vector<std::pair<float, float>> heights;
    for (int frame = 0; frame < 30; ++frame) {
        Frame(kFrame);
        heights.emplace_back(gate->GetRecorder().LastFrameTime(), BarHeight(*gate));
    }
    ASSERT_GT(heights.back().second, heights.front().second);
    gate->SetSpeed(-1.0f);
    ASSERT_EQ(gate->GetSpeed(), -1.0f);
    float last = BarHeight(*gate);
    float lastTime = heights.back().first;
    for (int frame = 0; frame < 20; ++frame) {
        Frame(kFrame);
        const float time = gate->GetRecorder().CurrentFrameTime();
        const auto recorded =
            std::find_if(heights.begin(), heights.end(),
                         [time](const std::pair<float, float>& entry) { return entry.first == time; });
        ASSERT_NE(recorded, heights.end()) << frame;
        EXPECT_LT(time, lastTime) << frame;
        lastTime = time;
        EXPECT_NEAR(BarHeight(*gate), recorded->second, 1e-4f) << frame;
        EXPECT_LE(BarHeight(*gate), last) << frame;
        last = BarHeight(*gate);
    }
    EXPECT_LT(last, heights[20].second);
    // Nothing is recorded while it walks back.
    EXPECT_EQ(gate->GetRecorder().GetFrameCount(), 30u);
}

TEST_F(AnimatorFrameUpdateTest, EachModeAsksForItsTwoPhases)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    const std::pair<int32_t, std::pair<int32_t, int32_t>> cases[] = {
        {kUpdateNormal, {3, 4}}, {kUpdateAnimatePhysics, {0, 1}}, {kUpdateUnscaledTime, {3, 4}}, {7, {3, 4}}};
    for (const auto& [mode, phases] : cases) {
        SCOPED_TRACE(mode);
        animator->SetUpdateMode(mode);
        dynamic_array<DirectorJobRequest> jobs(kMemTempAlloc);
        animator->GetProcessFrameJobs(jobs);
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_EQ(jobs[0].function, &Animator::AnimatorPreparePhase);
        EXPECT_EQ(jobs[0].phase, phases.first);
        EXPECT_EQ(jobs[1].function, &Animator::AnimatorProcessPhase);
        EXPECT_EQ(jobs[1].phase, phases.second);
    }
}

TEST_F(AnimatorFrameUpdateTest, TheRaisedGateClimbsFrameByFrameToTheTop)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    for (int frame = 0; frame < 5; ++frame)
        Frame(kFrame);
    EXPECT_FLOAT_EQ(BarHeight(*animator), 0.0f); // "Down" holds it
    EXPECT_EQ(animator->SetBool(RaiseHash(), true), kParameterDone);
    Frame(kFrame); // the transition enters "Up" at its start
    float last = BarHeight(*animator);
    for (int frame = 0; frame < 10; ++frame) {
        Frame(kFrame);
        const float height = BarHeight(*animator);
        EXPECT_GT(height, last) << frame;
        last = height;
    }
    for (int frame = 0; frame < 30; ++frame)
        Frame(kFrame);
    EXPECT_NEAR(BarHeight(*animator), 2.0f, 1e-4f);
}

TEST_F(AnimatorFrameUpdateTest, PhysicsModeMovesInFixedStepsAndUnscaledModeIgnoresTheTimeScale)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    // Stopped time: the normal mode holds the bar, the unscaled one goes on.
    m_Time->SetTimeScale(0.0f);
    EXPECT_FLOAT_EQ(RaiseAndRun(*animator, 5), 0.0f);
    animator->SetUpdateMode(kUpdateUnscaledTime);
    EXPECT_GT(RaiseAndRun(*animator, 5), 0.0f);

    // With physics the bar moves only in frames that hold a fixed step.
    m_Time->SetTimeScale(1.0f);
    animator->SetUpdateMode(kUpdateAnimatePhysics);
    const float before = BarHeight(*animator);
    const float step = m_Time->GetFixedDeltaTime();
    Frame(step * 0.25f);
    EXPECT_FLOAT_EQ(BarHeight(*animator), before);
    Frame(step);
    EXPECT_GT(BarHeight(*animator), before);
}

TEST_F(AnimatorFrameUpdateTest, CulledAndDisabledAnimatorsAreLeftOutUntilVisibleOrUpdatedByHand)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    // Its renderers are never drawn here: culling everything, the controller moves but nothing is evaluated.
    ASSERT_NE(AddComponent(animator->GetGameObject(), AnimatorMessageLog::kClassID, nullptr, nullptr), nullptr);
    animator->SetCullingMode(kCullEverything);
    ASSERT_FALSE(animator->IsVisible());
    Frame(kFrame); // the first frame after binding is evaluated anyway
    AnimatorMessageLog::moves = 0;
    const float culled = RaiseAndRun(*animator, 10);
    EXPECT_FLOAT_EQ(culled, 0.0f);
    EXPECT_EQ(AnimatorMessageLog::moves, 0); // not evaluated, so no root motion step either
    AnimatorStateInfo state;
    ASSERT_TRUE(animator->GetAnimatorStateInfo(0, 0, state));
    EXPECT_EQ(state.nameHash, Animator::StringToHash("Up"));
    // Becoming visible catches up in that very frame.
    animator->OnVisibilityChanged(true);
    EXPECT_GT(BarHeight(*animator), culled);

    // Disabled: the phases pass it by, a script's Update moves it.
    animator->SetCullingMode(kCullNothing);
    animator->SetEnabled(false);
    const float disabled = BarHeight(*animator);
    for (int frame = 0; frame < 5; ++frame)
        Frame(kFrame);
    EXPECT_FLOAT_EQ(BarHeight(*animator), disabled);
    animator->Update(0.1f);
    EXPECT_GT(BarHeight(*animator), disabled);
}

TEST_F(AnimatorFrameUpdateTest, AMoveHandlerThatRebindsItsAnimatorLeavesTheOtherAnimatorsOfTheBatchPlaying)
{
    Animator* gate = LoadGateAnimator();
    ASSERT_NE(gate, nullptr);
    Animator* other = CloneAnimator(*gate);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(AddComponent(gate->GetGameObject(), RebindingMover::kClassID, nullptr, nullptr), nullptr);
    RebindingMover::moves = 0;
    RebindingMover::updateInstead = false;

    EXPECT_EQ(other->SetBool(RaiseHash(), true), kParameterDone);
    // The gate rebinds every frame: its controller starts over in "Down" with "Raise" cleared.
    EXPECT_FLOAT_EQ(RaiseAndRun(*gate, 12), 0.0f);
    EXPECT_GE(RebindingMover::moves, 12);
    EXPECT_TRUE(gate->EnsureInitialized());
    EXPECT_GT(BarHeight(*other), 0.0f);

    // An update asked for from within the Animator's own (here, by hand) is refused instead of starting over.
    RebindingMover::updateInstead = true;
    ReportCapture capture;
    gate->Update(0.1f);
    RebindingMover::updateInstead = false;
    EXPECT_TRUE(capture.Contains("Animator.Update cannot run while the Animator is being updated."))
        << capture.Finish();
}

TEST_F(AnimatorFrameUpdateTest, AHumanoidWhoseSecondLayerAloneHasTheIKPassHearsOnAnimatorIKOncePerFrameWithOne)
{
    Animator* humanoid = MakeHumanoid();
    ASSERT_NE(humanoid, nullptr);
    const Avatar* avatar = humanoid->GetAvatar();
    ASSERT_TRUE(avatar && avatar->IsHuman());
    for (int frame = 0; frame < 5; ++frame) {
        AnimatorMessageLog::ikLayers.clear();
        Frame(kFrame);
        EXPECT_EQ(AnimatorMessageLog::ikLayers, std::vector<intptr_t>{1}) << frame;
    }
}

// The goals are the script's only inside the IK pass: set there, the solve brings the hand to its goal; set
// outside, nothing is kept.
TEST_F(AnimatorFrameUpdateTest, IKGoalsSetInTheIKPassMoveTheSolvedHandAndAreIgnoredOutsideIt)
{
    Animator* humanoid = MakeHumanoid();
    ASSERT_NE(humanoid, nullptr);
    Transform* hand = HumanBoneTransform(*humanoid, 17);     // LeftHand
    Transform* shoulder = HumanBoneTransform(*humanoid, 13); // LeftUpperArm
    ASSERT_TRUE(hand && shoulder);
    Frame(kFrame);
    const Vector3f rest = hand->GetPosition();
    // A goal the arm reaches by bending: a fifth of the way from the hand to the shoulder.
    IKSteering::goal = rest + (shoulder->GetPosition() - rest) * 0.2f;
    IKSteering::turn = Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f);

    humanoid->SetIKPositionWeight(IKSteering::kLeftHand, 1.0f);
    humanoid->SetIKPosition(IKSteering::kLeftHand, IKSteering::goal);
    EXPECT_FALSE(humanoid->IsInIKPass());
    EXPECT_EQ(humanoid->GetIKPositionWeight(IKSteering::kLeftHand), 0.0f);
    EXPECT_EQ(humanoid->GetIKPosition(IKSteering::kLeftHand), Vector3f(0.0f, 0.0f, 0.0f));
    Frame(kFrame);
    EXPECT_LT(Magnitude(hand->GetPosition() - rest), 1e-5f);

    ASSERT_NE(AddComponent(humanoid->GetGameObject(), IKSteering::kClassID, nullptr, nullptr), nullptr);
    Frame(kFrame);
    EXPECT_TRUE(IKSteering::inPass);
    EXPECT_FALSE(humanoid->IsInIKPass());
    // The goal is in world space: the solve puts the hand there.
    EXPECT_LT(Magnitude(hand->GetPosition() - IKSteering::goal), 1e-3f);
    EXPECT_GT(Magnitude(hand->GetPosition() - rest), 0.05f);
    const Quaternionf& read = IKSteering::turnRead;
    EXPECT_NEAR(std::fabs(read.x * IKSteering::turn.x + read.y * IKSteering::turn.y + read.z * IKSteering::turn.z +
                          read.w * IKSteering::turn.w),
                1.0f, 1e-5f);
    EXPECT_EQ(IKSteering::lookAt, (std::vector<float>{0.5f, 0.5f, 1.0f, 0.0f}));
}

TEST_F(AnimatorFrameUpdateTest, CullWriteBackWhileInvisibleStillMovesButLeavesTheTransforms)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(AddComponent(animator->GetGameObject(), AnimatorMessageLog::kClassID, nullptr, nullptr), nullptr);
    // Its renderers are never drawn here.
    animator->SetCullingMode(kCullWriteBack);
    ASSERT_FALSE(animator->IsVisible());
    Transform* bar = animator->GetGameObject().QueryTransform()->FindByPath("Bar");
    ASSERT_NE(bar, nullptr);
    const Vector3f before = bar->GetLocalPosition();
    AnimatorMessageLog::moves = 0;
    EXPECT_EQ(animator->SetBool(RaiseHash(), true), kParameterDone);
    for (int frame = 1; frame <= 15; ++frame) {
        Frame(kFrame);
        EXPECT_EQ(AnimatorMessageLog::moves, frame);
    }
    const Vector3f after = bar->GetLocalPosition();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
    // The gate did rise meanwhile: drawn again, the next frame writes the bar up.
    animator->SetCullingMode(kCullNothing);
    Frame(kFrame);
    EXPECT_GT(BarHeight(*animator), before.y);
}

// The write-back's notifications: listeners below the animated bar hear of it in the frame, once each, the bar
// for itself and its child as inherited, beside another gate and with another gate hung below.
TEST_F(AnimatorFrameUpdateTest, ListenersBelowAnAnimatedHierarchyHearOfTheWriteBackInTheFrame)
{
    Animator* gate = LoadGateAnimator();
    ASSERT_NE(gate, nullptr);
    Animator* other = CloneAnimator(*gate);
    ASSERT_NE(other, nullptr);
    Transform* bar = gate->GetGameObject().QueryTransform()->FindByPath("Bar");
    ASSERT_NE(bar, nullptr);
    GameObject* tip = MakeGameObject("Tip", bar);
    ASSERT_NE(AddComponent(bar->GetGameObject(), AnimatorMessageLog::kClassID, nullptr, nullptr), nullptr);
    ASSERT_NE(AddComponent(*tip, AnimatorMessageLog::kClassID, nullptr, nullptr), nullptr);
    EXPECT_EQ(gate->SetBool(RaiseHash(), true), kParameterDone);
    EXPECT_EQ(other->SetBool(RaiseHash(), true), kParameterDone);
    // The lower gate's bar, once hung below the tip, hears its own move and the upper one's in one message.
    size_t heardPerFrame = 2;
    const auto runFramesHearingEach = [&](const char* context) {
        Frame(kFrame);
        for (int frame = 0; frame < 3; ++frame) {
            AnimatorMessageLog::transformChanges.clear();
            const float height = BarHeight(*gate);
            const float otherHeight = BarHeight(*other);
            Frame(kFrame);
            EXPECT_GT(BarHeight(*other), otherHeight) << context;
            ASSERT_GT(BarHeight(*gate), height) << context;
            ASSERT_EQ(AnimatorMessageLog::transformChanges.size(), heardPerFrame) << context;
            EXPECT_EQ(AnimatorMessageLog::transformChanges[0].first, "Bar") << context;
            EXPECT_TRUE(AnimatorMessageLog::transformChanges[0].second & kPositionChanged) << context;
            EXPECT_FALSE(AnimatorMessageLog::transformChanges[0].second & kInheritedChange) << context;
            EXPECT_EQ(AnimatorMessageLog::transformChanges[1].first, "Tip") << context;
            EXPECT_TRUE(AnimatorMessageLog::transformChanges[1].second & kInheritedChange) << context;
        }
    };
    runFramesHearingEach("two gates side by side");
    // Hung below the tip, the other gate's hierarchy is part of the first one's.
    ASSERT_TRUE(other->GetGameObject().QueryTransform()->SetParent(tip->QueryTransform()));
    Transform* otherBar = other->GetGameObject().QueryTransform()->FindByPath("Bar");
    ASSERT_NE(otherBar, nullptr);
    ASSERT_NE(AddComponent(otherBar->GetGameObject(), AnimatorMessageLog::kClassID, nullptr, nullptr), nullptr);
    heardPerFrame = 3;
    runFramesHearingEach("one gate below the other");
    EXPECT_EQ(AnimatorMessageLog::transformChanges[2].first, "Bar");
    EXPECT_TRUE(AnimatorMessageLog::transformChanges[2].second & kPositionChanged);
}

// The scripting runtime with the behaviour scripts, the player's time manager on the test clock, a job system and
// the director's manager, for an Animator made in memory: its controller's one state "Base.Chime" loops a clip of
// one second whose event calls "Chime" half-way, and a "ChimeListener" script beside it has that method.
class ScriptedAnimatorFrameTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterAnimationClasses();
        RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
    }

    void StartScripts()
    {
        RegisterStateMachineBehaviourMethodSlots();
        Start(ORBEL_BEHAVIOUR_SCRIPTS, "BehaviourScripts.dll");
        g_GateAnimatorNow = 0.0;
        TimeManager::SetClock(&GateAnimatorClock);
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        CreateJobSystem(3);
        CreateDirectorManager();
        m_DirectorCreated = true;
    }

    void TearDown() override
    {
        // The Animators first: their playback states go to the manager's removal queue, which it then frees.
        ScriptBehaviourTest::TearDown();
        if (m_DirectorCreated) {
            DestroyDirectorManager();
            DestroyJobSystem();
        }
        TimeManager::SetClock(nullptr);
    }

    // The Animator, bound; its state carries a behaviour of the class when one is named.
    Animator* MakeChimeAnimator(const char* stateBehaviourClass)
    {
        AnimatorController* controller = MakeChimeController(stateBehaviourClass);
        if (!controller)
            return nullptr;
        GameObject* gameObject = MakeGameObject("Chimes");
        m_Listener = LoadBehaviour(*gameObject, Script("BehaviourTests", "ChimeListener"));
        auto* animator = Produce<Animator>();
        animator->Reset();
        gameObject->AddComponentInternal(animator);
        animator->AwakeAfterLoad(kAwakeCreatedByCode);
        animator->SetRuntimeAnimatorController(controller);
        return animator->EnsureInitialized() ? animator : nullptr;
    }

    // The controller of the chiming clip (made once), with a behaviour of the class on its state when one is named.
    AnimatorController* MakeChimeController(const char* stateBehaviourClass)
    {
        if (!m_Clip && !MakeChimeClip())
            return nullptr;
        AnimationClipReferences clips(kMemDynamicArray);
        clips.push_back(PPtr<AnimationClip>(m_Clip));
        AnimatorController* controller = Produce<AnimatorController>();
        controller->SetAnimationClips(clips);
        if (!controller->BuildController(&BuildChimeController, nullptr))
            return nullptr;
        controller->AwakeAfterLoad(0);
        if (stateBehaviourClass) {
            StateMachineBehaviourVectorDescription description;
            description.m_StateMachineBehaviourRanges.entries.push_back(
                StateBehaviourRangeEntry{StateKey{ChimeStateHash(), 0}, StateRange{0, 1}});
            description.m_StateMachineBehaviourIndices.push_back(0);
            StateMachineBehaviourReferences behaviours(kMemDynamicArray);
            behaviours.push_back(
                PPtr<MonoBehaviour>(MakeDetachedBehaviour("BehaviourTests", stateBehaviourClass, stateBehaviourClass)));
            controller->SetStateMachineBehaviours(description, behaviours);
        }
        return controller;
    }

    bool MakeChimeClip()
    {
        m_Clip = Produce<AnimationClip>();
        PlayableClipTiming timing;
        timing.loop = true;
        if (!m_Clip->BuildMuscleClip(&BuildTimedOneCurveClip, &timing))
            return false;
        AnimationEvent chime;
        chime.time = 0.5f;
        chime.functionName = "Chime";
        m_Clip->AddEvent(chime);
        return true;
    }

    void Frame() { RunDirectorFrame(*m_Time, kFrame); }

    std::string Calls() { return CallStaticString("ScriptTests", "Record", "Take"); }

    TimeManager* m_Time = nullptr;
    bool m_DirectorCreated = false;
    AnimationClip* m_Clip = nullptr;
    MonoBehaviour* m_Listener = nullptr;
};

#define START_SCRIPTS()                                                                                                \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartScripts();                                                                                                    \
    if (HasFatalFailure())                                                                                             \
    return

TEST_F(ScriptedAnimatorFrameTest, CullWriteBackWhileInvisibleStillRunsTheStateBehavioursEveryFrame)
{
    START_SCRIPTS();
    Animator* animator = MakeChimeAnimator("StateTracking");
    ASSERT_NE(animator, nullptr);
    animator->SetCullingMode(kCullWriteBack);
    ASSERT_FALSE(animator->IsVisible()); // it has no renderer to be seen by
    const std::string state = std::to_string(static_cast<int32_t>(ChimeStateHash())) + "/0;";
    Frame();
    EXPECT_EQ(Calls(), "enter " + state);
    for (int frame = 2; frame <= 12; ++frame) {
        Frame();
        EXPECT_EQ(Calls(), "update " + state) << frame;
    }
}

// Whether any behaviour is to be told is known from the binding: a controller put in place of one without
// behaviours is heard from its first frame on; one put in place of another with behaviours brings its own (the
// previous ones go); after a swap back to none nothing is told again.
TEST_F(ScriptedAnimatorFrameTest, StateBehavioursAreKnownFromTheBindingAcrossControllerSwaps)
{
    START_SCRIPTS();
    Animator* animator = MakeChimeAnimator(nullptr);
    ASSERT_NE(animator, nullptr);
    AnimatorController* plain = static_cast<AnimatorController*>(animator->GetRuntimeAnimatorController());
    AnimatorController* tracked = MakeChimeController("StateTracking");
    AnimatorController* counting = MakeChimeController("Counting");
    ASSERT_NE(tracked, nullptr);
    ASSERT_NE(counting, nullptr);
    const std::string state = std::to_string(static_cast<int32_t>(ChimeStateHash())) + "/0;";
    for (int frame = 1; frame <= 3; ++frame)
        Frame();
    EXPECT_FALSE(animator->HasStateMachineBehaviours());
    EXPECT_EQ(Calls(), "");

    animator->SetRuntimeAnimatorController(tracked);
    Frame();
    EXPECT_TRUE(animator->HasStateMachineBehaviours());
    EXPECT_EQ(Calls(), "enter " + state);
    Frame();
    EXPECT_EQ(Calls(), "update " + state);

    animator->SetRuntimeAnimatorController(counting);
    for (int frame = 1; frame <= 3; ++frame)
        Frame();
    EXPECT_TRUE(animator->HasStateMachineBehaviours());
    EXPECT_EQ(Calls(), "counting enter 1;");

    animator->SetRuntimeAnimatorController(plain);
    for (int frame = 1; frame <= 3; ++frame)
        Frame();
    EXPECT_FALSE(animator->HasStateMachineBehaviours());
    EXPECT_EQ(Calls(), "");
}

// The event half-way and one at the start: the first advance fires the one at 0, and each loop both once; the
// ranges the job collected are gone by the end of the frame.
TEST_F(ScriptedAnimatorFrameTest, ClipEventsReachTheScriptsAsPlaybackPassesThem)
{
    START_SCRIPTS();
    ASSERT_TRUE(MakeChimeClip());
    AnimationEvent start;
    start.functionName = "Chime";
    m_Clip->AddEvent(start);
    Animator* animator = MakeChimeAnimator(nullptr);
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->ClipsHaveEvents());
    Frame();
    EXPECT_EQ(Calls(), "chime;");
    std::string heard;
    // 1.6 seconds: the half-way event twice, the one at the start once more when the loop wraps.
    for (int frame = 2; frame <= 48; ++frame) {
        Frame();
        heard += Calls();
        EXPECT_TRUE(animator->GetCollectedAnimationEvents().empty()) << frame;
    }
    EXPECT_EQ(heard, "chime;chime;chime;");

    // A change of the events binds the Animator anew: without events the clip is not walked for them.
    m_Clip->SetEvents({});
    for (int frame = 1; frame <= 30; ++frame)
        Frame();
    EXPECT_FALSE(animator->ClipsHaveEvents());
    EXPECT_EQ(Calls(), "");
}

TEST_F(ScriptedAnimatorFrameTest, WithFireEventsOffNoEventReachesScriptsAndNoneIsKeptFromFrameToFrame)
{
    START_SCRIPTS();
    Animator* animator = MakeChimeAnimator(nullptr);
    ASSERT_NE(animator, nullptr);
    animator->SetFireEvents(false);
    // Two seconds: the looping clip passes its event twice.
    for (int frame = 1; frame <= 60; ++frame) {
        Frame();
        EXPECT_TRUE(animator->GetCollectedAnimationEvents().empty()) << frame;
    }
    EXPECT_EQ(Calls(), "");
    AnimatorStateInfo info;
    ASSERT_TRUE(animator->GetAnimatorStateInfo(0, 0, info));
    EXPECT_GT(info.normalizedTime, 1.5f);

    // There was something to drop: the playing clip yields its firing, and the listener's method answers a call.
    AnimationPlayable* root = AsAnimationPlayable(animator->GetRootPlayable());
    ASSERT_NE(root, nullptr);
    AnimationEventList collected(kMemTempAlloc);
    root->CollectAnimationEvents(1.0f, collected);
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0].clip, m_Clip);
    ASSERT_TRUE(m_Listener->CallMethodByName("Chime"));
    EXPECT_EQ(Calls(), "chime;");
}

} // namespace
