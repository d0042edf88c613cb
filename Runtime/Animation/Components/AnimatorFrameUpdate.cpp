// The Animator's frame update: the director calls the prepare half at one phase and the process half at the
// next, with every Animator of that phase; a script's Update and the catch-up on becoming visible run both halves
// for one Animator. Evaluation, IK and the write-back run as one job batch per step over all Animators; script
// callbacks, messages and the final write-out run on the main thread between the batches.
#include "Runtime/Animation/Components/Animator.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimationEventFiring.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Binding/GenericBindingConstant.h"
#include "Runtime/Animation/Director/PlaybackState.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarSteps.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerBlockAccess.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineFrame.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/AtomicOps.h"
#include "Runtime/Foundation/Utilities/PerformanceTicks.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {
// Update phases of the two halves: the frame's, or the fixed step's for Animators that move with physics.
constexpr int32_t kPreparePhase = 3;
constexpr int32_t kProcessPhase = 4;
constexpr int32_t kPhysicsPreparePhase = 0;
constexpr int32_t kPhysicsProcessPhase = 1;
// State machine behaviour message bits the halves deliver.
constexpr uint32_t kStateChangeMessages = 7; // enter, exit, update
constexpr uint32_t kStateIKMessage = 16;
// Batch lists below this size stay on the caller's stack.
constexpr size_t kStackJobBytes = 2000;

using AnimatorList = dynamic_array<Animator*>;

// Forbids immediate destruction for the scope and restores the previous setting.
class ImmediateDestroyForbidden
{
public:
    ImmediateDestroyForbidden() : m_Previous(IsImmediateDestroyForbidden()) { SetImmediateDestroyForbidden(true); }
    ~ImmediateDestroyForbidden() { SetImmediateDestroyForbidden(m_Previous); }
    ImmediateDestroyForbidden(const ImmediateDestroyForbidden&) = delete;
    ImmediateDestroyForbidden& operator=(const ImmediateDestroyForbidden&) = delete;

private:
    bool m_Previous;
};

// Animators per claim of a batch: few, so that a thread still busy with its last claim holds the others up little,
// yet enough that threads seldom work on neighbouring records.
constexpr unsigned int kBatchClaim = 16;
// Work a batch needs for each worker it asks to help, counted as one per Animator and one per value it writes.
// Waking a worker and waiting for its last claim cost the submitting thread tens of microseconds: a batch of a few
// hundred Animators stays on the caller. From about a thousand animated values on, workers help: each Animator's
// records are laid out together and the frame's main-thread passes store nothing into what the jobs read unless it
// changed, so an Animator moves to a worker's core and back with few lines.
constexpr uint64_t kWorkPerHelper = 1024;

// How far ahead a batch starts loading an Animator's first lines, and the blocks they point to.
constexpr unsigned int kJobPrefetchDistance = 4;
constexpr unsigned int kJobDataPrefetchDistance = 2;

// How long the submitting thread polls for the claims still running elsewhere before it blocks on the ticket: a
// claim takes microseconds, a block and wake-up costs tens of them.
constexpr int64_t kBatchFinishPollNanoseconds = 50000;

// The Animators of one batch, the job each gets, and where the claiming stands.
struct BatchJobs
{
    Animator* const* animators;
    JobFunction job;
    unsigned int count;
    std::atomic<unsigned int> next;
    std::atomic<unsigned int> done;
};

// Claims runs of Animators until none is left.
void RunBatchClaims(BatchJobs& batch)
{
    for (;;) {
        const unsigned int first = batch.next.fetch_add(kBatchClaim, std::memory_order_relaxed);
        if (first >= batch.count)
            return;
        const unsigned int end = std::min(first + kBatchClaim, batch.count);
        for (unsigned int index = first; index < end; ++index) {
            // The Animators of the claim a few turns ahead: their first lines, then what those point to.
            if (index + kJobPrefetchDistance < end)
                Animator::PrefetchObject(batch.animators[index + kJobPrefetchDistance]);
            if (index + kJobDataPrefetchDistance < end)
                Animator::PrefetchJobData(batch.animators[index + kJobDataPrefetchDistance]);
            batch.job(batch.animators[index]);
        }
        batch.done.fetch_add(end - first, std::memory_order_release);
    }
}

void RunBatchHelper(void* data, unsigned int)
{
    RunBatchClaims(*static_cast<BatchJobs*>(data));
}

// Runs the batch on the calling thread with the workers that join it: the Animators are claimed a few at a time
// rather than cut into fixed runs up front, so a worker that wakes late or is preempted takes less, and the
// caller starts at once instead of waiting for the wake-ups. Helpers that find nothing left return at once; a
// small batch runs on the caller alone.
void RunBatchJobs(Animator* const* animators, unsigned int count, uint64_t work, JobFunction job)
{
    BatchJobs batch{animators, job, count, {0}, {0}};
    const unsigned int helpers =
        static_cast<unsigned int>(std::min<uint64_t>(GetJobWorkerCount(), work / kWorkPerHelper));
    JobTicket ticket;
    if (helpers > 0)
        SubmitJobRange(ticket, &RunBatchHelper, &batch, helpers, nullptr);
    RunBatchClaims(batch);
    const uint64_t start = GetPerformanceTicks();
    while (batch.done.load(std::memory_order_acquire) < count &&
           TicksToNanoseconds(int64_t(GetPerformanceTicks() - start)) < kBatchFinishPollNanoseconds)
        CpuPause();
    WaitForJobTicket(ticket);
}

// One batch over the Animators that pass the filter, finished before it returns.
template <typename Filter> void RunBatch(const AnimatorList& animators, JobFunction job, Filter filter)
{
    const size_t bytes = animators.size() * sizeof(Animator*);
    void* heap = nullptr;
    alignas(16) uint8_t stack[kStackJobBytes];
    void* storage = stack;
    if (bytes > sizeof(stack)) {
        heap = ORBEL_MALLOC(kMemTempAlloc, bytes);
        storage = heap;
    }
    Animator** chosen = static_cast<Animator**>(storage);
    unsigned int count = 0;
    uint64_t work = 0;
    for (Animator* animator : animators)
        if (filter(*animator)) {
            chosen[count++] = animator;
            work += 1 + animator->GetBoundValueCount();
        }
    if (count > 0)
        RunBatchJobs(chosen, count, work, job);
    if (heap)
        FreeWithLabel(heap, kMemTempAlloc);
}

void RunBatch(const AnimatorList& animators, JobFunction job)
{
    RunBatch(animators, job, [](const Animator& animator) { return animator.IsInitialized(); });
}

double FrameDeltaOf(const dynamic_array<PlayableBindingRecord>& records)
{
    if (records.empty() || !records[0].state)
        return 0.0;
    const FrameData& frame = records[0].state->GetFrameData();
    return frame.currentTime.time - frame.previousTime.time;
}

float UnscaledDelta()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;
}

// Stores the value unless the field holds it already (floats compared bit for bit).
template <typename T> inline void StoreIfChanged(T& field, T value)
{
    if (std::memcmp(&field, &value, sizeof(T)) != 0)
        field = value;
}

// The Animators a pass over the records reaches a few turns from now: their first lines, then the blocks those
// point to.
constexpr size_t kAnimatorPrefetchDistance = 32;
inline void PrefetchAnimatorsAhead(const dynamic_array<PlayableBindingRecord>& records, size_t index)
{
    const size_t count = records.size();
    if (index + kAnimatorPrefetchDistance < count)
        Animator::PrefetchObject(static_cast<const Animator*>(records[index + kAnimatorPrefetchDistance].player));
    if (index + kAnimatorPrefetchDistance / 2 < count)
        Animator::PrefetchJobData(static_cast<const Animator*>(records[index + kAnimatorPrefetchDistance / 2].player));
}

// An initialized Animator's bound avatar: its constant is the avatar's, and a change of the avatar clears the
// bindings, so the binding's human flag answers without resolving the reference.
bool IsHumanAvatar(const Animator& animator)
{
    return animator.GetEvaluationContext().isHuman;
}
} // namespace

void Animator::PrefetchObject(const Animator* animator)
{
    // The lines up to the evaluation context hold what every pass reads first.
    const char* bytes = reinterpret_cast<const char*>(animator);
    for (size_t line = 0; line < 4; ++line)
        __builtin_prefetch(bytes + line * 64);
}

void Animator::PrefetchJobData(const Animator* animator)
{
    const AvatarBindingSet& set = animator->m_AvatarSet;
    for (const void* block : {static_cast<const void*>(set.input), static_cast<const void*>(set.workspace),
                              static_cast<const void*>(set.memory), static_cast<const void*>(set.output),
                              static_cast<const void*>(animator->m_ControllerSet.bindings)})
        __builtin_prefetch(block);
    // The controller playable's first lines hold its controller and its blocks.
    const char* playable = reinterpret_cast<const char*>(animator->m_ControllerPlayable);
    if (playable) {
        __builtin_prefetch(playable);
        __builtin_prefetch(playable + 64);
    }
}


// ---- Director frame functions ----

void Animator::GetProcessFrameJobs(dynamic_array<DirectorJobRequest>& jobs)
{
    // A stored mode outside the three plays as the normal one.
    const bool physics = m_UpdateMode == kUpdateAnimatePhysics;
    jobs.push_back(DirectorJobRequest{&Animator::AnimatorPreparePhase, physics ? kPhysicsPreparePhase : kPreparePhase});
    jobs.push_back(DirectorJobRequest{&Animator::AnimatorProcessPhase, physics ? kPhysicsProcessPhase : kProcessPhase});
}

void Animator::AnimatorPreparePhase(dynamic_array<PlayableBindingRecord>& records)
{
    UpdateAnimators(records, true, false, false);
}

void Animator::AnimatorProcessPhase(dynamic_array<PlayableBindingRecord>& records)
{
    UpdateAnimators(records, false, true, false);
}

void Animator::UpdateAnimators(dynamic_array<PlayableBindingRecord>& records, bool prepare, bool process, bool force)
{
    const float frameDelta = static_cast<float>(FrameDeltaOf(records));
    // A forced update brings its own step, whatever the time mode.
    const float unscaledDelta = force ? frameDelta : UnscaledDelta();
    if (prepare)
        PrepareHalf(records, force, frameDelta, unscaledDelta);
    if (process)
        ProcessHalf(records, force, frameDelta, unscaledDelta);
}

uint32_t Animator::GetBoundValueCount() const
{
    const animation::GenericBindingConstant* bindings = m_ControllerSet.bindings;
    if (!bindings)
        return 0;
    return static_cast<uint32_t>(std::max(bindings->m_TransformCount, 0) + std::max(bindings->m_FloatCount, 0) +
                                 std::max(bindings->m_ObjectCount, 0));
}

float Animator::StepOf(float frameDelta, float unscaledDelta) const
{
    return m_UpdateMode == kUpdateUnscaledTime ? unscaledDelta : frameDelta;
}

// ---- Prepare half ----

void Animator::PrepareHalf(dynamic_array<PlayableBindingRecord>& records, bool force, float frameDelta,
                           float unscaledDelta)
{
    AnimatorList prepared(kMemTempAlloc);
    prepared.reserve(records.size());
    for (size_t index = 0; index < records.size(); ++index) {
        PrefetchAnimatorsAhead(records, index);
        PlayableBindingRecord& record = records[index];
        Animator* animator = static_cast<Animator*>(record.player);
        if (!record.root || !animator)
            continue;
        if (record.root != animator->m_RootPlayable)
            animator->AdoptRoot(record.root);
        if (!animator->GetEnabled() && !force)
            continue;
        if (!animator->EnsureInitialized())
            continue;
        if (animator->m_CullingMode != kCullEverything || animator->m_AvatarSet.evaluateAlthoughCulled ||
            animator->m_Visible)
            prepared.push_back(animator);
    }

    for (Animator* animator : prepared) {
        animation::AvatarInput& input = *animator->m_AvatarSet.input;
        const float step = animator->StepOf(frameDelta, unscaledDelta);
        // Recording backwards walks the recorded frames: the step runs the other way, by the speed.
        const bool backwards = animator->m_RecorderMode == kRecorderRecording && animator->m_Speed < 0.0f;
        const bool playback = backwards || animator->m_RecorderMode == kRecorderPlayback;
        if (backwards)
            animator->SetPlaybackTime(animator->m_Recorder.CurrentFrameTime() + step * animator->m_Speed);
        float delta = step;
        // In playback the evaluation covers the time from the restored frame, once.
        if (playback) {
            delta = animator->m_PlaybackDeltaTime;
            animator->m_PlaybackDeltaTime = 0.0f;
        }
        // The evaluation reads these on a worker: a store of the value they hold would only move the line.
        StoreIfChanged(input.m_DeltaTime, delta);
        StoreIfChanged(input.m_LinearVelocityBlending, animator->m_LinearVelocityBlending);
        // Skinning jobs may still read the previous pose.
        if (!animator->m_SkinningJobTicket.IsEmpty())
            WaitForJobTicket(animator->m_SkinningJobTicket);
        StoreIfChanged(animator->m_AvatarSet.writeBackDone, false);
        // The director advanced the controller already, unless this is an update by hand or playback (which the
        // controller leaves to the Animator).
        if ((force || playback) && animator->m_ControllerPlayable) {
            animator->m_ControllerPlayable->AdvanceFromAnimator(input.m_DeltaTime, animator->GetEnabled());
            SetEvaluationContextOnTree(animator->m_ControllerPlayable, animator->m_EvaluationContext);
        }
    }

    RunBatch(prepared, &Animator::EvaluateAnimatorJob);
    // The evaluation owed to a new or newly visible Animator is done once time has passed; an Animator culled
    // entirely is left out from then on even while none of its renderers is ever seen.
    for (Animator* animator : prepared)
        if (animator->m_AvatarSet.input && animator->m_AvatarSet.input->m_DeltaTime != 0.0f)
            StoreIfChanged(animator->m_AvatarSet.evaluateAlthoughCulled, false);

    {
        ImmediateDestroyForbidden forbidden;
        for (Animator* animator : prepared) {
            if (!animator->IsInitialized())
                continue;
            animator->FireAnimationEvents();
            if (animator->IsInitialized() && animator->HasStateMachineBehaviours())
                animator->SendStateMachineBehaviourMessages(kStateChangeMessages);
        }
    }
    for (Animator* animator : prepared) {
        if (!animator->IsInitialized())
            continue;
        animator->ApplyRootMotion();
        for (AnimatorControllerPlayable* playable : animator->GetControllerPlayables())
            if (playable->GetController())
                playable->MarkFirstEvaluationApplied();
    }
}

void Animator::EvaluateAnimatorJob(void* data)
{
    Animator& animator = *static_cast<Animator*>(data);
    animator.Evaluate();
    // Only Animators whose clips have events walk their tree for them; with firing off they would be dropped.
    if (animator.m_ClipsHaveEvents && animator.m_FireEvents && !(animator.m_AnimatorFlags & kAnimatorFiringEvents))
        if (AnimationPlayable* root = AsAnimationPlayable(animator.m_RootPlayable))
            root->CollectAnimationEvents(1.0f, animator.m_AnimationEvents);
}

void Animator::Evaluate()
{
    m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_DeltaRotation = Quaternionf::Identity();
    AvatarBindingSet& set = m_AvatarSet;
    if (!set.initialized || !set.workspace || !set.input || !set.memory || !set.output)
        return;
    animation::AvatarInput& input = *set.input;
    animation::AvatarWorkspace& workspace = *set.workspace;
    // No object look-ups here: this runs on a worker.
    StoreIfChanged(input.m_FootGoalPass, m_ControllerPlayable && m_ControllerPlayable->GetController() &&
                                             m_ControllerPlayable->WantsFootIK());

    AnimationPlayable* node =
        m_ControllerPlayable ? m_ControllerPlayable : AsAnimationPlayable(m_RootPlayable);
    if (node && workspace.m_Values && workspace.m_ValuesMask) {
        animation::EvaluationOutput output;
        output.m_Values = workspace.m_Values;
        output.m_ValuesMask = workspace.m_ValuesMask;
        output.m_MotionOutput = workspace.m_MotionOutput;
        output.m_HumanPose = workspace.m_HumanPose;
        output.m_HumanPoseBase = input.m_LayersAffectMassCenter ? nullptr : workspace.m_HumanPoseBase;
        AnimationEvaluationInput evaluationInput;
        evaluationInput.avatarInput = &input;
        const uint64_t stamp = GetPlayableBindingStamp();
        if (node != m_BoundTree || stamp != m_BoundTreeStamp) {
            SetEvaluationContextOnTree(node, m_EvaluationContext);
            m_BoundTree = node;
            m_BoundTreeStamp = stamp;
        }
        node->PrepareAnimation(m_EvaluationContext, nullptr);
        animation::BeginAnimationEvaluation(m_EvaluationContext, output);
        node->EvaluateAnimation(m_EvaluationContext, evaluationInput, output);
        animation::FinishAnimationEvaluation(m_EvaluationContext, evaluationInput, output);
    }

    // The avatar from the evaluated values: the root's motion about the feet for a human.
    if (m_EvaluationContext.isHuman)
        animation::AvatarRootMotionWithPivot(*set.constant, input, workspace, *set.memory, *set.output);
    ComputeRootMotionResults();
}

void Animator::FireAnimationEvents()
{
    if (!m_RootPlayable || (m_AnimatorFlags & kAnimatorFiringEvents) || m_AnimationEvents.empty())
        return;
    // The list leaves the Animator before any callback runs, which frees it whatever the callbacks do.
    AnimationEventList firings(kMemTempJobAlloc);
    firings.swap(m_AnimationEvents);
    if (!m_FireEvents)
        return;
    m_AnimatorFlags |= kAnimatorFiringEvents;
    for (size_t index = 0; index < firings.size() && IsInitialized(); ++index) {
        const AnimationEventFiring& firing = firings[index];
        // The clip was playing when the job ran; an earlier callback of this pass may have let it go.
        const AnimationClip* clip = firing.clip;
        if (!clip || FindObjectInInstanceIDMap(firing.clipInfo.clipInstanceID) != clip)
            continue;
        AnimatorStateInfo stateInfo = firing.stateInfo;
        AnimatorClipInfo clipInfo = firing.clipInfo;
        FireEvents(clip->GetEvents(), firing.fromTime, firing.toTime, *this, &stateInfo, &clipInfo,
                   std::signbit(firing.speed));
    }
    m_AnimatorFlags &= ~kAnimatorFiringEvents;
}

bool Animator::SendStateMachineBehaviourMessages(uint32_t mask)
{
    if (!m_RootPlayable || !HasStateMachineBehaviours())
        return false;
    const ControllerPlayableList& current = GetControllerPlayables();
    // Callbacks may change the member list.
    const ControllerPlayableList playables = current;
    bool handled = false;
    for (AnimatorControllerPlayable* playable : playables) {
        const animation::ControllerConstant* constant = playable->GetControllerConstant();
        const animation::ControllerMemory* memory = playable->GetControllerMemory();
        AnimatorBehaviourDispatcher* dispatcher = playable->GetBehaviourDispatcher();
        if (!constant || !memory || !dispatcher || !playable->HasStateMachineBehaviours() || memory->m_FirstEval == 0)
            continue;
        for (uint32_t machine = 0; machine < constant->m_StateMachineCount && IsInitialized(); ++machine) {
            const animation::StateMachineFrameOutput* output = playable->GetStateMachineOutput(machine);
            const animation::StateMachineMemory* stateMachine = controllerblocks::StateMachineMemoryAt(*memory, machine);
            if (!output || !stateMachine)
                continue;
            const uint32_t currentBits = static_cast<uint32_t>(output->currentStateCode);
            const uint32_t nextBits = static_cast<uint32_t>(output->nextStateCode);
            // A state left by a finished transition speaks for the exit state; the current one then is new.
            const bool left = (currentBits & kOnStateExitMessage) != 0;
            const int32_t currentState = left ? stateMachine->m_ExitStateIndex : stateMachine->m_CurrentStateIndex;
            const int32_t nextState = left ? stateMachine->m_CurrentStateIndex : stateMachine->m_NextStateIndex;
            for (uint32_t layer = 0; layer < constant->m_LayerCount && IsInitialized(); ++layer) {
                const animation::LayerConstant* layerConstant = controllerblocks::LayerAt(*constant, layer);
                if (!layerConstant || layerConstant->m_StateMachineIndex != machine)
                    continue;
                AnimatorStateInfo info;
                if ((mask & currentBits) && playable->GetStateInfoForIndex(int32_t(layer), currentState, info))
                    handled |= dispatcher->SendStateMessage(info, int32_t(layer), mask & currentBits);
                if (IsInitialized() && (mask & nextBits) &&
                    playable->GetStateInfoForIndex(int32_t(layer), nextState, info))
                    handled |= dispatcher->SendStateMessage(info, int32_t(layer), mask & nextBits);
            }
        }
    }
    return handled;
}

// ---- Process half ----

void Animator::WriteBack(const dynamic_array<Animator*>& animators, bool collectChanges)
{
    // Bindings that go through the notifying setters (a rect transform among them) are written on the main
    // thread; the rest in jobs.
    const auto writesInJob = [](const Animator& animator) {
        return animator.IsInitialized() &&
               !(animator.m_ControllerSet.bindings && animator.m_ControllerSet.bindings->m_UsesSetters);
    };
    RunBatch(animators, collectChanges ? &Animator::WriteBackAndCollectJob : &Animator::WriteBackJob, writesInJob);
    for (Animator* animator : animators)
        if (animator->IsInitialized() && !writesInJob(*animator))
            WriteBackJob(animator);
}

void Animator::ChooseChangeCollectors(const dynamic_array<Animator*>& animators)
{
    for (Animator* animator : animators) {
        animator->m_AnimatorFlags = (animator->m_AnimatorFlags & ~kAnimatorAnnouncesOnMainThread) | kAnimatorInWriteOut;
        StoreIfChanged(animator->m_ChangesCollected, false);
    }
    for (Animator* animator : animators) {
        GameObject* gameObject = animator->GetGameObjectPtr();
        const animation::GenericBindingConstant* bindings = animator->m_ControllerSet.bindings;
        // Property writes wake components that may move transforms silently, after the jobs; an inactive
        // object's changes are not announced at all; both keep the announcement after the write-out.
        if (!gameObject || !gameObject->IsActive() || (bindings && (bindings->m_FloatCount || bindings->m_ObjectCount)))
            animator->m_AnimatorFlags |= kAnimatorAnnouncesOnMainThread;
        // Two Animators of the list in one hierarchy would take each other's changes in parallel: both
        // announce on the main thread.
        UpwardWalkGuard<Transform> guard;
        for (Transform* walk = gameObject ? gameObject->QueryTransform() : nullptr; guard.Admits(walk);
             walk = walk->GetParent()) {
            const GameObject* holder = walk->GetGameObjectPtr();
            for (size_t index = 0; holder && index < holder->GetComponentCount(); ++index) {
                Component* listed = holder->GetComponentPtrAtIndex(index);
                if (!listed || holder->GetComponentClassIDAtIndex(index) != Animator::kClassID)
                    continue;
                auto* other = static_cast<Animator*>(listed);
                if (other != animator && (other->m_AnimatorFlags & kAnimatorInWriteOut)) {
                    other->m_AnimatorFlags |= kAnimatorAnnouncesOnMainThread;
                    animator->m_AnimatorFlags |= kAnimatorAnnouncesOnMainThread;
                }
            }
        }
    }
}

void Animator::WriteBackAndCollectJob(void* data)
{
    WriteBackJob(data);
    Animator& animator = *static_cast<Animator*>(data);
    animator.m_ChangeNotices.clear();
    if (animator.m_AnimatorFlags & kAnimatorAnnouncesOnMainThread)
        return;
    // No object look-ups here: the game object was seen active on the main thread just before.
    if (Transform* root = animator.AnnouncedRoot()) {
        root->CollectPendingChanges(animator.m_ChangeNotices);
        animator.m_ChangesCollected = true;
    }
}

Transform* Animator::AnnouncedRoot() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject ? gameObject->QueryTransform() : nullptr;
    const bool bound = m_HasTransformHierarchy ? m_ControllerSet.bindings != nullptr : m_AvatarSet.constant != nullptr;
    return bound ? root : nullptr;
}

void Animator::SendCollectedTransformChanges()
{
    if (m_ChangeNotices.empty())
        return;
    Transform::SendCollectedChanges(m_ChangeNotices);
    m_ChangeNotices.clear();
    // What a listener left pending is announced in the same pass, as one walk would have.
    if (Transform* root = AnnouncedRoot())
        animation::SendTransformChanges(*root);
}

void Animator::ProcessHalf(dynamic_array<PlayableBindingRecord>& records, bool force, float frameDelta,
                           float unscaledDelta)
{
    AnimatorList visible(kMemTempAlloc);
    AnimatorList humanoids(kMemTempAlloc);
    visible.reserve(records.size());
    humanoids.reserve(records.size());
    uint32_t layerCount = 0;
    for (size_t index = 0; index < records.size(); ++index) {
        PrefetchAnimatorsAhead(records, index);
        Animator* animator = static_cast<Animator*>(records[index].player);
        if (!animator || (!animator->GetEnabled() && !force))
            continue;
        if (!animator->EnsureInitialized() || !animator->m_Visible)
            continue;
        visible.push_back(animator);
        for (AnimatorControllerPlayable* playable : animator->GetControllerPlayables())
            if (const animation::ControllerConstant* constant = playable->GetControllerConstant();
                constant && playable->GetControllerMemory())
                layerCount = std::max(layerCount, constant->m_LayerCount);
        const bool human = IsHumanAvatar(*animator);
        StoreIfChanged(animator->m_AvatarSet.humanPasses, human);
        if (human) {
            humanoids.push_back(animator);
            animator->m_AvatarSet.resetIKGoals = true;
            animator->m_AvatarSet.solveIK = true;
            animator->m_AvatarSet.writeBackPending = true;
        }
    }

    if (!humanoids.empty()) {
        RunBatch(humanoids, &Animator::PrepareHumanPoseJob);
        RunBatch(humanoids, &Animator::SolveIKJob);
        WriteBack(humanoids);
    }

    // IK passes, layer by layer: scripts and behaviours set goals, the solve and write-back follow.
    for (uint32_t layer = 0; layer < layerCount; ++layer) {
        for (Animator* animator : humanoids) {
            bool ik = false;
            for (AnimatorControllerPlayable* playable : animator->GetControllerPlayables()) {
                if (!animator->IsInitialized())
                    break;
                const animation::ControllerConstant* constant = playable->GetControllerConstant();
                const animation::LayerConstant* layerConstant =
                    constant && playable->GetControllerMemory() ? controllerblocks::LayerAt(*constant, layer) : nullptr;
                ik = ik || (layerConstant && layerConstant->m_IKPass);
            }
            if (ik) {
                animator->m_AnimatorFlags |= kAnimatorInIKPass;
                // The humanoid list still holds this Animator: a handler's destruction waits.
                ImmediateDestroyForbidden forbidden;
                GameObject* gameObject = animator->GetGameObjectPtr();
                if (gameObject && gameObject->WillHandleMessage(kOnAnimatorIK)) {
                    MessageData data(kMessageParameterInt, static_cast<intptr_t>(layer));
                    gameObject->SendMessage(kOnAnimatorIK, data);
                }
                if (animator->HasStateMachineBehaviours())
                    animator->SendStateMachineBehaviourMessages(kStateIKMessage);
                animator->m_AnimatorFlags &= ~kAnimatorInIKPass;
            }
            animator->m_AvatarSet.resetIKGoals = false;
            animator->m_AvatarSet.solveIK = ik;
            animator->m_AvatarSet.writeBackPending = ik;
        }
        if (!humanoids.empty()) {
            RunBatch(humanoids, &Animator::SolveIKJob);
            WriteBack(humanoids);
        }
    }

    ChooseChangeCollectors(visible);
    WriteBack(visible, true);

    ImmediateDestroyForbidden forbidden;
    // Changes the jobs took go out before any property write can run script code that could change the
    // hierarchies they name; those Animators write no properties.
    for (Animator* animator : visible)
        if (animator->m_ChangesCollected)
            animator->SendCollectedTransformChanges();
    for (Animator* animator : visible) {
        GameObject* gameObject = animator->GetGameObjectPtr();
        if (!gameObject || !gameObject->IsActive())
            continue;
        const animation::GenericBindingConstant* bindings = animator->m_ControllerSet.bindings;
        const animation::AvatarWorkspace* workspace = animator->m_AvatarSet.workspace;
        if (bindings && workspace && workspace->m_Values) {
            animation::WriteFloatValues(*bindings, *workspace->m_Values);
            if (animator->IsInitialized() && animator->m_ControllerSet.bindings)
                animation::WriteObjectValues(*animator->m_ControllerSet.bindings, *workspace->m_Values);
        }
        if (!animator->m_ChangesCollected)
            if (Transform* root = animator->AnnouncedRoot())
                animation::SendTransformChanges(*root);
        if (animator->m_RecorderMode == kRecorderRecording && animator->m_Speed >= 0.0f &&
            animator->GetRuntimeAnimatorController() && animator->m_ControllerPlayable)
            animator->RecordFrame(animator->StepOf(frameDelta, unscaledDelta) * animator->m_Speed);
        if (frameDelta != 0.0f)
            StoreIfChanged(animator->m_AvatarSet.evaluateAlthoughCulled, false);
    }
    for (Animator* animator : visible)
        animator->m_AnimatorFlags &= ~kAnimatorInWriteOut;
}

void Animator::PrepareHumanPoseJob(void* data)
{
    Animator& animator = *static_cast<Animator*>(data);
    AvatarBindingSet& set = animator.m_AvatarSet;
    if (!set.initialized || !set.workspace || !set.input || !set.memory || !set.output)
        return;
    const AnimatorControllerPlayable* playable = animator.m_ControllerPlayable;
    const animation::ControllerConstant* constant = playable ? playable->GetControllerConstant() : nullptr;
    // No object look-ups here: this runs on a worker.
    const bool blendedBody = set.input->m_LayersAffectMassCenter || !playable || !playable->GetController() ||
                             !constant || constant->m_LayerCount == 1;
    animation::AvatarRetarget(*set.constant, *set.input, *set.workspace, *set.memory, *set.output, blendedBody);
    if (set.input->m_FootGoalPass)
        for (bool left : {true, false})
            animation::AvatarFootGoal(*set.constant, *set.input, *set.workspace, *set.memory, *set.output, left);
}

void Animator::SolveIKJob(void* data)
{
    Animator& animator = *static_cast<Animator*>(data);
    AvatarBindingSet& set = animator.m_AvatarSet;
    if (!set.solveIK || !set.initialized || !set.workspace || !set.input || !set.memory || !set.output)
        return;
    animation::AvatarIKPass(*set.constant, *set.input, *set.workspace, *set.memory, *set.output, set.resetIKGoals);
    animation::AvatarWriteSkeleton(*set.constant, *set.input, *set.workspace, *set.memory, *set.output);
}

void Animator::WriteBackJob(void* data)
{
    Animator& animator = *static_cast<Animator*>(data);
    AvatarBindingSet& set = animator.m_AvatarSet;
    if (set.humanPasses) {
        if (!set.writeBackPending)
            return;
        set.writeBackPending = false;
    }
    animator.WriteBackPose();
}

// ---- Updates by hand ----

void Animator::Update(float deltaTime)
{
    // A callback of this Animator's own update asking for another would start it over without end.
    if (m_AnimatorFlags & (kAnimatorApplyingRootMotion | kAnimatorInIKPass | kAnimatorFiringEvents |
                           kAnimatorUpdatingByHand)) {
        ReportMessage("Animator.Update cannot run while the Animator is being updated.", 0, "", __LINE__,
                      kReportWarning, GetInstanceID());
        return;
    }
    if (!EnsureInitialized())
        return;
    m_AnimatorFlags |= kAnimatorUpdatingByHand;
    PlaybackState state;
    state.Advance(deltaTime);
    dynamic_array<PlayableBindingRecord> records(kMemTempAlloc);
    records.push_back(PlayableBindingRecord{&state, this, 0, m_RootPlayable, 0});
    UpdateAnimators(records, true, true, true);
    m_AnimatorFlags &= ~kAnimatorUpdatingByHand;
}

void Animator::OnVisibilityChanged(bool visible)
{
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    if (!becameVisible)
        return;
    const TimeManager* time = GetTimeManagerObject();
    const float delta = time ? time->GetDeltaTime() : 0.0f;
    if (!m_PlaybackState || delta == 0.0f || !EnsureInitialized())
        return;
    const bool prepare = m_CullingMode == kCullEverything || m_AvatarSet.evaluateAlthoughCulled;
    m_AvatarSet.evaluateAlthoughCulled = true;
    m_AvatarSet.writeBackDone = false;
    if (!m_ControllerPlayable)
        return;
    m_PlaybackState->Advance(delta);
    dynamic_array<PlayableBindingRecord> records(kMemTempAlloc);
    records.push_back(PlayableBindingRecord{m_PlaybackState, this, 0, m_ControllerPlayable, 0});
    UpdateAnimators(records, prepare, true, true);
}
