#pragma once

#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Assets/RuntimeAnimatorController.h"
#include "Runtime/Animation/Components/AnimatorRecorder.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Playables/AnimatorEvaluationContext.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/UserList.h"

#include <cstdint>

class Transform;

namespace animation {
struct AffinePose;
struct AnimationSetBindings;
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
struct GenericBindingConstant;
struct SkeletonBinding;
} // namespace animation

enum AnimatorCullingMode : int32_t
{
    kCullNothing = 0,
    // While no watched renderer is visible: state machines and root motion run, IK and write-back do not.
    kCullWriteBack = 1,
    // While no watched renderer is visible nothing is updated.
    kCullEverything = 2,
};

enum AnimatorUpdateMode : int32_t
{
    kUpdateNormal = 0,
    // Fixed time step, run with the fixed update.
    kUpdateAnimatePhysics = 1,
    kUpdateUnscaledTime = 2,
};

// Bits of the Animator's flags.
enum AnimatorFlags : int32_t
{
    kAnimatorApplyingRootMotion = 2, // within ApplyRootMotion
    kAnimatorInIKPass = 4,           // within an IK pass
    kAnimatorFiringEvents = 8,       // while collected animation events are fired
    kAnimatorUpdatingByHand = 16,    // within a script's Update
    // Process half: in its list; its transform changes announced on the main thread.
    kAnimatorInWriteOut = 32,
    kAnimatorAnnouncesOnMainThread = 64,
};

// Position weights per axis and the rotation weight of a target match.
struct MatchTargetWeightMask
{
    Vector3f positionXYZWeight = Vector3f(1.0f, 1.0f, 1.0f);
    float rotationWeight = 0.0f;
};

enum AnimatorRecorderMode : int32_t
{
    kRecorderOff = 0,
    kRecorderPlayback = 1,
    kRecorderRecording = 2,
};

// What a parameter operation of the Animator answers when it has no tree to ask (shared with ParameterResult).
constexpr int32_t kParameterNothingToActOn = 64;

// The avatar half of an Animator's bindings; every block comes from the Animator's allocator.
struct AvatarBindingSet
{
    const animation::AvatarConstant* constant = nullptr;
    animation::AvatarInput* input = nullptr;
    animation::AvatarMemory* memory = nullptr;
    animation::AvatarWorkspace* workspace = nullptr;
    animation::AvatarOutput* output = nullptr;
    // The output's size once it is one relocatable block (for recording); 0 while it is as CreateAvatarOutput made
    // it.
    size_t outputBlockSize = 0;
    animation::SkeletonBinding* skeleton = nullptr;
    // The set built the constant itself because there was no avatar.
    bool ownsConstant = false;
    bool initialized = false;
    // Output flags: evaluate although culled (set on creation and on becoming visible), this frame's write-back
    // done (optimised hierarchies: the global pose is fresh).
    bool evaluateAlthoughCulled = true;
    bool writeBackDone = false;
    // Human pass flags of the process half.
    bool resetIKGoals = false;
    bool solveIK = false;
    bool writeBackPending = false;
    // In the human passes of the process half: its write-back then waits for writeBackPending. Any other
    // Animator's write-back is pending from the start of the half to its final batch, so nothing stores that.
    bool humanPasses = false;
};

// The curve half: the bound clip set, the bindings of its curves to the hierarchy, and whether the set is the
// Animator's own (made from the played tree's clips) or the controller's.
struct ControllerBindingSet
{
    const animation::AnimationSetBindings* clipSet = nullptr;
    animation::AnimationSetBindings* ownedClipSet = nullptr;
    animation::GenericBindingConstant* bindings = nullptr;
};

// Animates a game object hierarchy from a controller through an avatar (class ID 95). It plays its controller as
// a playable graph, which is why it is a DirectorPlayer.
class Animator : public DirectorPlayer
{
public:
    static constexpr int kClassID = 95;
    // Layout 2 stored a boolean "m_AnimatePhysics" where layout 3 stores the update mode.
    static constexpr int kLayoutVersion = 3;

    Animator(int label, ObjectCreationMode mode);
    ~Animator() override;

    int GetClassIDVirtual() const override { return kClassID; }
    // The binding choices a user makes once stay: velocity blending and constant-clip sampling.
    void Reset() override;
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void OnGraphTopologyChanged(FrameData& frameData, Playable* root, int32_t outputPort) override;
    int32_t GetTimeUpdateMode() const override;
    void Play(Playable* root, MonoObject* userData) override;
    void OnDirectorCleanup() override;
    void SelectUpdatePhase() override;
    // The behaviours of the played controller, null without a controller.
    const StateMachineBehaviourList* GetBehaviourList() const;

    // Binding lifecycle.
    void Initialize();
    // Binds anew and sets up the renderer watching; what the awake step and the script call run.
    void Rebind();
    void ClearBindings();
    // After a script reload: only the clip bindings go, the next binding check rebuilds them.
    void ClearBindingsAfterReload();
    bool EnsureInitialized();
    bool IsInitialized() const;
    const animation::AvatarConstant* GetAvatarConstant();
    void WriteCurrentValues();

    // Controller, avatar and modes.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    void SetCullingMode(int32_t mode);
    void SetUpdateMode(int32_t mode);
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    void SetHasTransformHierarchy(bool value);
    void SetSpeed(float speed);
    void SetLogWarnings(bool value) { m_LogWarnings = value; }
    void SetFireEvents(bool value) { m_FireEvents = value; }

    // Parameters by name hash (StringToHash); results are ParameterResult bits, kParameterNothingToActOn without a
    // tree to ask.
    int32_t SetFloat(uint32_t id, float value);
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t SetFloatDamp(uint32_t id, float value, float dampTime, float deltaTime);
    int32_t GetFloat(uint32_t id, float& value);
    int32_t GetBool(uint32_t id, bool& value);
    int32_t GetInteger(uint32_t id, int32_t& value);
    int32_t SetTrigger(uint32_t id);
    int32_t ResetTrigger(uint32_t id);
    int32_t IsParameterControlledByCurve(uint32_t id);
    // The text of a failed access ("" for a code without one); reported as a warning with the Animator as
    // context while logWarnings is on.
    static EngineString DescribeParameterResult(int32_t result, const char* name);
    void ReportParameterResult(int32_t result, const char* name) const;
    void GetParameters(AnimatorControllerParameterList& parameters);
    EngineString ResolveHash(uint32_t id) const;
    // 0 for null; otherwise the CRC-32 of the text's UTF-8 bytes.
    static int32_t StringToHash(const char* utf8);

    // Layers and states, from the first controller playable; neutral answers without one.
    int32_t GetLayerCount();
    EngineString GetLayerName(int32_t layer);
    int32_t GetLayerIndex(const char* name);
    float GetLayerWeight(int32_t layer);
    void SetLayerWeight(int32_t layer, float weight);
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info);
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info);
    bool GetAnimatorClipInfo(int32_t layer, bool current, AnimatorClipInfoList& clips);
    bool IsInTransition(int32_t layer);
    bool HasState(int32_t layer, uint32_t stateHash);
    void GotoStateNormalizedTime(int32_t layer, uint32_t stateHash, float normalizedTime, float transitionDuration,
                                 float transitionTime);
    void GotoStateFixedTime(int32_t layer, uint32_t stateHash, float fixedTime, float transitionDuration,
                            float transitionTime);
    MonoBehaviour* GetBehaviour(MonoClass* klass);
    dynamic_array<int32_t> GetBehaviours(MonoClass* klass);

    // Avatar queries.
    bool IsOptimizable() const;
    bool IsHuman() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    Transform& GetAvatarRoot();
    bool IsBoneTransform(Transform* transform) const;
    Transform* GetBoneTransform(int32_t humanBoneId) const;

    // Frame update. The two director frame functions, and the driver they, a script's Update and the catch-up on
    // becoming visible share.
    void GetProcessFrameJobs(dynamic_array<DirectorJobRequest>& jobs) override;
    static void AnimatorPreparePhase(dynamic_array<PlayableBindingRecord>& records);
    static void AnimatorProcessPhase(dynamic_array<PlayableBindingRecord>& records);
    static void UpdateAnimators(dynamic_array<PlayableBindingRecord>& records, bool prepare, bool process, bool force);
    // Start loading, a few Animators ahead of a pass, the Animator's first lines, or (once they are in) the blocks
    // its jobs read first.
    static void PrefetchObject(const Animator* animator);
    static void PrefetchJobData(const Animator* animator);
    // Binds when needed and runs one whole update by deltaTime, enabled or not; the behaviour's own Update stays.
    using DirectorPlayer::Update;
    void Update(float deltaTime);
    // Worker side of one evaluation: the tree into the workspace, then the avatar and the root motion results.
    void Evaluate();
    // State machine behaviour messages of the given message bits; true when any behaviour took one.
    bool SendStateMachineBehaviourMessages(uint32_t mask);
    // Whether a controller playable of the played tree has state machine behaviours: known from the binding, so
    // that a frame asks the playables only when one has.
    bool HasStateMachineBehaviours();
    int32_t GetAnimatorFlags() const { return m_AnimatorFlags; }

    // Root motion and targets. Job steps: the results at the end of an evaluation, and the write-back of the pose.
    void ComputeRootMotionResults();
    void WriteBackPose();
    // Main thread, once per prepare half: "OnAnimatorMove", the behaviours' move, or the built-in motion.
    void ApplyRootMotion();
    void ApplyBuiltinRootMotion();
    Vector3f GetDeltaPosition() const { return m_DeltaPosition; }
    Quaternionf GetDeltaRotation() const { return m_DeltaRotation; }
    Vector3f GetVelocity() const { return m_Velocity; }
    Vector3f GetAngularVelocity() const { return m_AngularVelocity; }
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    Vector3f GetPivotPosition() const { return m_PivotPosition; }
    float GetPivotWeight() const;
    float GetFeetPivotActive() const;
    void SetFeetPivotActive(float value);
    bool GetStabilizeFeet() const;
    void SetStabilizeFeet(bool value);
    bool GetLayersAffectMassCenter() const;
    void SetLayersAffectMassCenter(bool value);
    float GetGravityWeight() const;
    bool IsRootPositionOrRotationControlledByCurves() const;
    void SetTarget(int32_t target, float normalizedTime);
    Vector3f GetTargetPosition() const { return m_TargetPosition; }
    Quaternionf GetTargetRotation() const;
    void MatchTarget(const Vector3f& matchPosition, const Quaternionf& matchRotation, int32_t target,
                     const MatchTargetWeightMask& weightMask, float startNormalizedTime, float targetNormalizedTime);
    void InterruptMatchTarget(bool completeMatch);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }

    // Humanoid IK in world space: goals 0 left foot, 1 right foot, 2 left hand, 3 right hand (hints the same
    // four). Only an IK pass ("OnAnimatorIK", the behaviours' IK) of an initialized human Animator reads or writes
    // them; otherwise setters do nothing and getters answer zero or identity. Rotations are the goal bones' own,
    // the stored goal rotation carrying the goal's offset.
    bool IsInIKPass() const;
    Vector3f GetIKPosition(int32_t goal) const;
    void SetIKPosition(int32_t goal, const Vector3f& position);
    Quaternionf GetIKRotation(int32_t goal) const;
    void SetIKRotation(int32_t goal, const Quaternionf& rotation);
    float GetIKPositionWeight(int32_t goal) const;
    void SetIKPositionWeight(int32_t goal, float weight);
    float GetIKRotationWeight(int32_t goal) const;
    void SetIKRotationWeight(int32_t goal, float weight);
    Vector3f GetIKHintPosition(int32_t hint) const;
    void SetIKHintPosition(int32_t hint, const Vector3f& position);
    float GetIKHintPositionWeight(int32_t hint) const;
    void SetIKHintPositionWeight(int32_t hint, float weight);
    void SetLookAtPosition(const Vector3f& position);
    // Stores (clamp, weight x body, weight x head, weight x eyes).
    void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight);
    // The body's place in the human pose, for an initialized human Animator.
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    Quaternionf GetBodyRotation() const;
    void SetBodyRotation(const Quaternionf& rotation);
    // The local rotation of a human bone in the pose the next IK solve starts from.
    void SetBoneLocalRotation(int32_t humanBoneId, const Quaternionf& rotation);
    // The global pose of an optimised hierarchy's skeleton: null without one; this frame's write-back's when it
    // ran; else the default pose under the root, made for the caller, who frees owned (FreeGlobalSkeletonPose).
    const animation::AffinePose* GetGlobalSkeletonPose(animation::AffinePose*& owned) const;
    static void FreeGlobalSkeletonPose(animation::AffinePose* pose);

    // "Not initialized", or the clip count and curve statistics of the bound clips.
    EngineString GetStats();
    void CollectClips();
    // Poses the hierarchy with one clip at one time through a one-clip controller of the Animator's parameter
    // layout, outside the frame update; false for a legacy clip, without a controller, or when the clip has no
    // muscle clip.
    bool SampleAnimatorClip(AnimationClip& clip, float time);

    // The members the frame update and the tests read.
    const AnimatorEvaluationContext& GetEvaluationContext() const { return m_EvaluationContext; }
    const AvatarBindingSet& GetAvatarSet() const { return m_AvatarSet; }
    const ControllerBindingSet& GetControllerSet() const { return m_ControllerSet; }
    // The values its bindings write each frame (transforms, floats, object references): a measure of its work.
    uint32_t GetBoundValueCount() const;
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    Playable* GetRootPlayable() const { return m_RootPlayable; }
    const ControllerPlayableList& GetControllerPlayables();
    const AnimationClipList& GetBoundClips() const { return m_BoundClips; }
    const AnimationEventList& GetCollectedAnimationEvents() const { return m_AnimationEvents; }
    bool ClipsHaveEvents() const { return m_ClipsHaveEvents; }
    const dynamic_array<int32_t>& GetWatchedRenderers() const { return m_WatchedRenderers; }
    JobTicket& GetSkinningJobTicket() { return m_SkinningJobTicket; }

    // The renderer watching behind the culling modes.
    void WatchRenderers(Transform& transform);
    void StopWatchingRenderers();
    bool AnyWatchedRendererVisible() const;
    void OnVisibilityChanged(bool visible);

    // Message handlers: the root's world values into the avatar memory, and a new renderer to watch.
    void HandleTransformChanged(int32_t mask);
    void HandleComponentAdded(Component* component);

    PPtr<Avatar> GetAvatarReference() const { return m_Avatar; }
    PPtr<RuntimeAnimatorController> GetControllerReference() const { return m_Controller; }
    int32_t GetCullingMode() const { return m_CullingMode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    float GetSpeed() const { return m_Speed; }
    bool GetLogWarnings() const { return m_LogWarnings; }
    bool GetFireEvents() const { return m_FireEvents; }
    bool IsVisible() const { return m_Visible; }
    int32_t GetRecorderMode() const { return m_RecorderMode; }

    // Recording and playback. Recording needs the avatar bindings; playback restores a recorded frame's avatar output
    // and controller memory, and the next evaluation covers the time from that frame on.
    void StartRecording(int32_t frameCount);
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    // The script setter: only in playback.
    void SetPlaybackTimeChecked(float time);
    void SetPlaybackTime(float time);
    // -1 outside playback.
    float GetPlaybackTime() const;
    // -1 before a frame was recorded or looked up.
    float GetRecorderStartTime() const;
    float GetRecorderStopTime() const;
    float GetPlaybackDeltaTime() const { return m_PlaybackDeltaTime; }
    // The avatar output and the controller memory as single blocks, so that recorded frames can be copied back.
    void MakeRelocatable();
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }
    // The recording step of the process half; what the frame driver calls with the Animator's time step x speed.
    void RecordFrame(float step);

    static void RegisterClass();
    // Message handlers, the behaviour method slots, the skinning access and the script-reload callback.
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // The meta flag every stored boolean of the Animator carries.
    static constexpr uint32_t kToggleMetaFlags = 0x800000;

    void BuildAvatarSet(const animation::AvatarConstant* constant);
    // forceHierarchy: a workspace for a transform hierarchy with root motion whatever the Animator's form (the
    // sampling set's).
    void BuildAvatarSet(AvatarBindingSet& set, const animation::AvatarConstant* constant, bool forceHierarchy);
    void DestroyAvatarSet(AvatarBindingSet& set);
    // ClearBindings without the steps that ask for the game object.
    void ReleaseBindings();
    void DestroyAvatarSet();
    void DestroyControllerSet();
    void BindController();
    void ConnectControllerPlayable();
    void FillEvaluationContext();
    static void FillEvaluationContext(AnimatorEvaluationContext& context, const AvatarBindingSet& avatarSet,
                                      const ControllerBindingSet& controllerSet, bool allowConstantSampling);
    void CollectPropertyBlockRenderers();
    void ReleasePlayables();
    void SetUpVisibility();
    void DropControllerPlayable();
    // Plays a tree other than the current root: the bindings go, and the Animator's own controller with them when
    // it was the root.
    void AdoptRoot(Playable* root);
    void HandleTransformChanged(int32_t mask, Transform& transform);
    // The first controller playable of the tree, collecting them when the list is empty; null without a root.
    AnimatorControllerPlayable* FirstControllerPlayable();
    bool IsActiveAndEnabledBehaviour() const;
    // Empties the controller playable list and what is known of it.
    void ForgetControllerPlayables();
    static void OnRendererEvent(void* userData, Object* renderer, ObjectEventKind kind);

    // The job steps of the driver, one Animator each.
    static void EvaluateAnimatorJob(void* animator);
    static void PrepareHumanPoseJob(void* animator);
    static void SolveIKJob(void* animator);
    static void WriteBackJob(void* animator);
    // The write-back batch over the Animators, those whose bindings notify as they write on the main thread.
    // With collectChanges, the jobs also take the pending transform changes of their hierarchies.
    static void WriteBack(const dynamic_array<Animator*>& animators, bool collectChanges = false);
    static void WriteBackAndCollectJob(void* animator);
    // Which Animators of the final write-back may announce their transform changes from their jobs.
    static void ChooseChangeCollectors(const dynamic_array<Animator*>& animators);
    // The changes the write-back job took, sent; and the root the write-out announces from (null while nothing
    // is bound).
    void SendCollectedTransformChanges();
    Transform* AnnouncedRoot() const;
    // The time step of this Animator in a driver call.
    float StepOf(float frameDelta, float unscaledDelta) const;
    // The prepare and process halves of one driver call over its Animators.
    static void PrepareHalf(dynamic_array<PlayableBindingRecord>& records, bool force, float frameDelta,
                            float unscaledDelta);
    static void ProcessHalf(dynamic_array<PlayableBindingRecord>& records, bool force, float frameDelta,
                            float unscaledDelta);

    // The ranges the evaluation job collected, fired on the main thread after the evaluation jobs, then freed.
    void FireAnimationEvents();
    // The target matching correction of the root motion (human avatars, job step).
    void ApplyTargetMatching();
    // The human pose of an initialized human Animator; the same only during an IK pass; a goal of it.
    human::HumanPose* HumanPoseOfBinding() const;
    human::HumanPose* IKPose() const;
    human::HumanGoal* IKGoal(int32_t goal) const;
    void SetLookAtWeightComponent(int32_t component, float value);

    // What every frame reads first, together: the played tree, the flags and modes, and the bindings.
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    Playable* m_RootPlayable = nullptr;
    bool m_Visible = false;
    // The controller playable list was collected since it was last emptied, and whether one of them has
    // state machine behaviours.
    bool m_ControllerPlayablesCollected = false;
    bool m_HasStateMachineBehaviours = false;
    // A bound clip has events: only then does the evaluation job collect the ranges to fire. A change of a clip's
    // events tells its users, which binds the Animator anew.
    bool m_ClipsHaveEvents = false;
    int32_t m_AnimatorFlags = 0;
    int32_t m_CullingMode = kCullNothing;
    int32_t m_UpdateMode = kUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    float m_Speed = 1.0f;
    int32_t m_RecorderMode = kRecorderOff;
    // The speed last written into the controller playable, which playable, and the controller input stamp then.
    float m_SpeedWritten = 0.0f;
    const AnimatorControllerPlayable* m_SpeedPlayable = nullptr;
    uint64_t m_SpeedStamp = 0;
    AvatarBindingSet m_AvatarSet;
    ControllerBindingSet m_ControllerSet;
    JobTicket m_SkinningJobTicket;
    AnimatorEvaluationContext m_EvaluationContext;
    // The tree the evaluation last bound to the context whole, and the binding stamp then: while neither changes,
    // every node under it is still bound and the walk that would bind them again does nothing.
    const Playable* m_BoundTree = nullptr;
    uint64_t m_BoundTreeStamp = 0;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    // Every block of the bindings and the Animator's own playables; blob records hold 32-bit offsets, so they
    // all come from the blob region.
    BlobRegionAllocator m_Allocator;
    AnimatorRecorder m_Recorder{m_Allocator};
    float m_PlaybackDeltaTime = 0.0f;
    float m_PlaybackTime = 0.0f;
    // Root motion of the last evaluation, world space; humanoid outputs.
    Vector3f m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_DeltaRotation = Quaternionf::Identity();
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_PivotPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_TargetRotation = Quaternionf::Identity();
    // Target matching; a start time below 0 means none is active.
    float m_MatchStartTime = -1.0f;
    int32_t m_MatchStateId = -1;
    Vector3f m_MatchPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_MatchRotation = Quaternionf::Identity();
    Vector3f m_MatchPositionWeight = Vector3f(1.0f, 1.0f, 1.0f);
    float m_MatchRotationWeight = 0.0f;
    bool m_MatchComplete = false;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    AnimationEventList m_AnimationEvents;
    // Transform changes the last write-back job took, for their game objects to hear on the main thread, and
    // whether it took them; both written by the job, apart from the lines the main thread reads first.
    bool m_ChangesCollected = false;
    dynamic_array<TransformChangeNotice> m_ChangeNotices;
    dynamic_array<int32_t> m_WatchedRenderers;
    dynamic_array<int32_t> m_PropertyBlockRenderers;
    UserListNode m_AvatarUser;
    UserList m_AssetUsers;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    ControllerPlayableList m_ControllerPlayables;
    AnimationClipList m_BoundClips;
};

template <typename TransferFunction> void Animator::Transfer(TransferFunction& transfer)
{
    DirectorPlayer::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    if (transfer.IsStoredVersionAtMost(kLayoutVersion - 1)) {
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        m_UpdateMode = animatePhysics ? kUpdateAnimatePhysics : kUpdateNormal;
    }
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kToggleMetaFlags);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kToggleMetaFlags);
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kToggleMetaFlags);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                      kToggleMetaFlags);
    transfer.Align();
}
