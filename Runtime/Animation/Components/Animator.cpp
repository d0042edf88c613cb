#include "Runtime/Animation/Components/Animator.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorOverrideController.h"
#include "Runtime/Animation/Assets/ControllerClipBindings.h"
#include "Runtime/Animation/Binding/GenericBindingConstant.h"
#include "Runtime/Animation/Binding/SkeletonBinding.h"
#include "Runtime/Animation/Binding/TransformPathHash.h"
#include "Runtime/Animation/Components/StateMachineBehaviours.h"
#include "Runtime/Animation/Director/PlaybackState.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"

#include <algorithm>
#include <cstring>

namespace {
// Update phases of the director that an Animator's playback state is scheduled in.
constexpr int32_t kAnimatorPhysicsPhase = 0;
constexpr int32_t kAnimatorPreparePhase = 3;
// Bound properties of this handler kind animate a renderer's material properties through its property block.
constexpr int32_t kRendererMaterialPropertyKind = 22;

Animator& AsAnimator(Component* component)
{
    return *static_cast<Animator*>(component);
}

void OnAnimatorTransformChanged(Component* component, int, MessageData& data)
{
    AsAnimator(component).HandleTransformChanged(static_cast<int32_t>(data.value));
}

void OnAnimatorAssetChanged(Component* component, int, MessageData&)
{
    AsAnimator(component).ClearBindings();
}

void OnAnimatorComponentAdded(Component* component, int, MessageData& data)
{
    AsAnimator(component).HandleComponentAdded(data.GetObject<Component>());
}

void ClearEveryAnimatorAfterReload()
{
    ObjectPtrArray animators;
    FindObjectsOfClass(Animator::kClassID, animators, false);
    for (Object* animator : animators)
        static_cast<Animator*>(animator)->ClearBindingsAfterReload();
}

// What the module interface and the skinning job read of an Animator.
bool AnimatorHasTransformHierarchy(const Animator& animator)
{
    return animator.GetHasTransformHierarchy();
}

const animation::AvatarConstant* AnimatorAvatarConstant(Animator& animator)
{
    return animator.GetAvatarConstant();
}

bool AnimatorAvatarIdentity(const Animator& animator, const char*& name, int32_t& instanceID)
{
    const Avatar* avatar = animator.GetAvatar();
    if (!avatar)
        return false;
    name = avatar->GetName();
    instanceID = avatar->GetInstanceID();
    return true;
}

JobTicket* AnimatorSkinningTicket(Animator& animator)
{
    return &animator.GetSkinningJobTicket();
}

bool AnimatorGlobalSkeletonPose(const Animator& animator, dynamic_array<Matrix4x4f>& pose)
{
    animation::AffinePose* owned = nullptr;
    const animation::AffinePose* global = animator.GetGlobalSkeletonPose(owned);
    const bool found = global && !global->m_X.IsNull();
    if (found) {
        pose.resize_uninitialized(global->m_Count);
        for (uint32_t node = 0; node < global->m_Count; ++node) {
            const math::AffineMatrix& from = global->m_X[node];
            Matrix4x4f& to = pose[node];
            const math::float4* columns[] = {&from.col0, &from.col1, &from.col2, &from.col3};
            for (int column = 0; column < 4; ++column) {
                for (int row = 0; row < 3; ++row)
                    to.Get(row, column) = (*columns[column])[row];
                to.Get(3, column) = column == 3 ? 1.0f : 0.0f;
            }
        }
    }
    Animator::FreeGlobalSkeletonPose(owned);
    return found;
}
} // namespace

Animator::Animator(int label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_AnimationEvents(kMemTempJobAlloc), m_WatchedRenderers(kMemDynamicArray),
      m_PropertyBlockRenderers(kMemDynamicArray), m_AvatarUser(this), m_AssetUsers(this),
      m_ControllerPlayables(kMemAnimation), m_BoundClips(kMemDynamicArray)
{
}

Animator::~Animator()
{
    // An Animator deleted without its deletion step still gives its blocks back and leaves no renderer calling it.
    if (m_AvatarSet.initialized || m_ControllerSet.bindings || m_ControllerPlayable)
        Animator::PrepareForDeletion();
    StopWatchingRenderers();
}

void Animator::Reset()
{
    DirectorPlayer::Reset();
    m_CullingMode = kCullNothing;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateNormal;
    m_HasTransformHierarchy = true;
}

void Animator::PrepareForDeletion()
{
    m_AvatarUser.Unlink();
    m_AssetUsers.Clear();
    // The game object may already be gone (a loader deleting a file's objects in any order): nothing here asks
    // for it, and the director step stops the playback anyway.
    ReleaseBindings();
    StopWatchingRenderers();
    DropControllerPlayable();
    DirectorPlayer::PrepareForDeletion();
}

void Animator::AwakeAfterLoad(int mode)
{
    DirectorPlayer::AwakeAfterLoad(mode);
    Rebind();
}

void Animator::Deactivate(DeactivateOperation operation)
{
    DirectorPlayer::Deactivate(operation);
    for (int32_t instanceID : m_PropertyBlockRenderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(FindObjectInInstanceIDMap(instanceID)))
            renderer->ClearPropertyBlock();
    m_PropertyBlockRenderers.clear();
    ClearBindings();
    StopWatchingRenderers();
}

bool Animator::IsActiveAndEnabledBehaviour() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject && gameObject->IsActive() && GetEnabled();
}

void Animator::AddToManager()
{
    if (IsActiveAndEnabledBehaviour() && m_ControllerPlayable)
        Play(m_ControllerPlayable, nullptr);
    if (m_RootPlayable)
        SetEvaluationContextOnTree(m_RootPlayable, m_EvaluationContext);
}

void Animator::RemoveFromManager()
{
    if (!IsActiveAndEnabledBehaviour())
        Stop();
}

int32_t Animator::GetTimeUpdateMode() const
{
    return m_UpdateMode == kUpdateUnscaledTime ? kDirectorTimeUnscaled : kDirectorTimeScaledAlt;
}

void Animator::Play(Playable* root, MonoObject* userData)
{
    DirectorPlayer::Play(root, userData);
    if (root && root != m_RootPlayable)
        AdoptRoot(root);
}

void Animator::AdoptRoot(Playable* root)
{
    ClearBindings();
    // A tree played in place of the Animator's own controller replaces it.
    if (m_ControllerPlayable && m_ControllerPlayable == m_RootPlayable) {
        m_Controller = nullptr;
        DropControllerPlayable();
    }
    m_RootPlayable = root;
}

void Animator::OnDirectorCleanup()
{
    ClearBindings();
    m_RootPlayable = nullptr;
}

void Animator::SelectUpdatePhase()
{
    if (m_PlaybackState)
        m_PlaybackState->SetUpdatePhase(m_UpdateMode == kUpdateAnimatePhysics ? kAnimatorPhysicsPhase
                                                                              : kAnimatorPreparePhase);
}

const StateMachineBehaviourList* Animator::GetBehaviourList() const
{
    if (!GetRuntimeAnimatorController() || !m_ControllerPlayable)
        return nullptr;
    return &m_ControllerPlayable->GetStateMachineBehaviours();
}

void Animator::OnGraphTopologyChanged(FrameData&, Playable*, int32_t)
{
    if ((m_ControllerPlayable && !m_ControllerPlayable->GetController()) || !m_RootPlayable)
        return;
    AnimationPlayable* root = AsAnimationPlayable(m_RootPlayable);
    if (root && root->NeedsRebind()) {
        WriteCurrentValues();
        ClearBindingsAfterReload();
        ReleasePlayables();
        BindController();
        ConnectControllerPlayable();
    } else if (!IsInitialized()) {
        WriteCurrentValues();
        Initialize();
    }
    if (m_RootPlayable)
        SetEvaluationContextOnTree(m_RootPlayable, m_EvaluationContext);
}

// ---- Binding lifecycle ----

bool Animator::IsInitialized() const
{
    return m_AvatarSet.initialized && m_ControllerSet.bindings != nullptr;
}

void Animator::Initialize()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive())
        return;
    ClearBindings();
    const animation::AvatarConstant* constant = nullptr;
    if (Avatar* avatar = GetAvatar()) {
        constant = avatar->GetConstant();
        avatar->GetUserList().LinkNode(m_AvatarUser);
    }
    BuildAvatarSet(constant);
    BindController();
    ConnectControllerPlayable();
    CollectPropertyBlockRenderers();
}

void Animator::Rebind()
{
    m_RootPlayable = nullptr;
    Initialize();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject && gameObject->IsActive())
        SetUpVisibility();
}

void Animator::SetUpVisibility()
{
    StopWatchingRenderers();
    if (m_CullingMode == kCullNothing) {
        m_Visible = true;
        return;
    }
    if (Transform* transform = GetGameObject().QueryTransform())
        WatchRenderers(*transform);
    m_Visible = AnyWatchedRendererVisible();
}

bool Animator::EnsureInitialized()
{
    if (!IsInitialized())
        Initialize();
    // The speed written last is still in the controller playable's blocks unless they were made anew since (the
    // stamp moved) or the speed changed: the frame then asks nothing of the playable. The controller playable
    // holds the controller it was connected with and loses it with the bindings, so it answers for m_Controller
    // without a look-up of the reference.
    const uint64_t stamp = GetControllerInputStamp();
    if (stamp != m_SpeedStamp || std::memcmp(&m_Speed, &m_SpeedWritten, sizeof(float)) != 0 ||
        m_ControllerPlayable != m_SpeedPlayable) {
        if (m_ControllerPlayable && m_ControllerPlayable->GetController())
            m_ControllerPlayable->SetSpeed(m_Speed);
        m_SpeedStamp = stamp;
        m_SpeedWritten = m_Speed;
        m_SpeedPlayable = m_ControllerPlayable;
    }
    return IsInitialized();
}

const animation::AvatarConstant* Animator::GetAvatarConstant()
{
    if (!m_AvatarSet.initialized)
        Initialize();
    return m_AvatarSet.initialized ? m_AvatarSet.constant : nullptr;
}

void Animator::BuildAvatarSet(const animation::AvatarConstant* constant)
{
    BuildAvatarSet(m_AvatarSet, constant, false);
    if (!m_AvatarSet.initialized)
        return;
    if (Transform* transform = GetGameObject().QueryTransform())
        HandleTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged, *transform);
}

void Animator::BuildAvatarSet(AvatarBindingSet& set, const animation::AvatarConstant* constant, bool forceHierarchy)
{
    if (!constant) {
        animation::AvatarConstant* own =
            animation::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, animation::xform(), m_Allocator);
        if (!own)
            return;
        constant = own;
        set.ownsConstant = true;
    }
    set.constant = constant;
    set.output = animation::CreateAvatarOutput(*constant, m_Allocator);
    set.memory = animation::CreateAvatarMemory(m_Allocator);
    set.input = animation::CreateAvatarInput(m_Allocator);
    set.workspace = animation::CreateAvatarWorkspace(*constant, m_HasTransformHierarchy || forceHierarchy,
                                                     forceHierarchy, m_Allocator);
    Transform& root = GetAvatarRoot();
    set.skeleton = m_HasTransformHierarchy ? animation::CreateSkeletonBinding(root, *constant, m_Allocator)
                                           : animation::CreateExposedTransformBinding(root, *constant, m_Allocator);
    if (!set.output || !set.memory || !set.input || !set.workspace || !set.skeleton) {
        DestroyAvatarSet(set);
        return;
    }
    set.initialized = true;
}

void Animator::DestroyAvatarSet()
{
    DestroyAvatarSet(m_AvatarSet);
}

void Animator::DestroyAvatarSet(AvatarBindingSet& set)
{
    if (set.ownsConstant)
        animation::DestroyAvatarConstant(const_cast<animation::AvatarConstant*>(set.constant), m_Allocator);
    animation::DeallocateIfNotNull(set.memory, m_Allocator);
    animation::DeallocateIfNotNull(set.input, m_Allocator);
    animation::DestroyAvatarWorkspace(set.workspace, m_Allocator);
    animation::DestroyAvatarOutput(set.output, m_Allocator, set.outputBlockSize);
    animation::DestroySkeletonBinding(set.skeleton, m_Allocator);
    set = AvatarBindingSet();
}

void Animator::DestroyControllerSet()
{
    animation::DestroyGenericBindingConstant(m_ControllerSet.bindings, m_Allocator);
    animation::DestroyAnimationSetBindings(m_ControllerSet.ownedClipSet, m_Allocator);
    m_ControllerSet = ControllerBindingSet();
}

void Animator::BindController()
{
    // Links are made anew below: a rebind after a rewired tree must not add them twice.
    m_AssetUsers.Clear();
    CollectClips();
    m_ClipsHaveEvents = std::any_of(m_BoundClips.begin(), m_BoundClips.end(),
                                    [](const AnimationClip* clip) { return clip && !clip->GetEvents().empty(); });
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    const animation::ControllerConstant* controllerConstant = nullptr;
    const animation::AnimationSetBindings* clipSet = nullptr;
    if (controller) {
        controllerConstant = controller->GetAsset();
        m_AssetUsers.LinkList(controller->GetUserList());
        clipSet = controller->GetAnimationSetBindings();
    } else if (m_RootPlayable) {
        dynamic_array<animation::AnimationClipView> views(kMemTempAlloc);
        for (AnimationClip* clip : m_BoundClips)
            views.push_back(MakeAnimationClipView(clip));
        DestroyControllerSet();
        m_ControllerSet.ownedClipSet = animation::CreateAnimationSetBindingsForClips(
            views.data(), static_cast<uint32_t>(views.size()), m_Allocator);
        clipSet = m_ControllerSet.ownedClipSet;
        if (AnimationPlayable* root = AsAnimationPlayable(m_RootPlayable))
            root->LinkClipUsers(m_AssetUsers);
        for (AnimationClip* clip : m_BoundClips)
            if (clip)
                m_AssetUsers.LinkList(clip->GetUserList());
    } else {
        return;
    }
    if (!clipSet || !m_AvatarSet.initialized)
        return;

    animation::DestroyGenericBindingConstant(m_ControllerSet.bindings, m_Allocator);
    m_ControllerSet.bindings = nullptr;
    m_ControllerSet.clipSet = clipSet;
    Transform& root = GetAvatarRoot();
    const animation::AvatarConstant& avatar = *m_AvatarSet.constant;
    m_ControllerSet.bindings =
        m_HasTransformHierarchy
            ? animation::CreateGenericBindingConstant(*clipSet, root, avatar, controllerConstant,
                                                      m_AllowConstantClipSamplingOptimization, m_Allocator)
            : animation::CreateOptimizedGenericBindingConstant(*clipSet, root, avatar, controllerConstant,
                                                               *m_AvatarSet.skeleton,
                                                               m_AllowConstantClipSamplingOptimization, m_Allocator);
    if (!m_ControllerSet.bindings)
        return;

    // Root motion data only where something moves the root.
    const animation::AnimationClipSet* set = clipSet->m_AnimationSet;
    const bool animatesRoot = set && set->m_AnimatesRoot;
    animation::AvatarWorkspace*& workspace = m_AvatarSet.workspace;
    if (animatesRoot && !workspace->m_MotionOutput) {
        animation::AvatarWorkspace* replacement =
            animation::CreateAvatarWorkspace(avatar, m_HasTransformHierarchy, true, m_Allocator);
        if (replacement) {
            animation::DestroyAvatarWorkspace(workspace, m_Allocator);
            workspace = replacement;
        }
    }

    // The workspace's values start from what the bound properties held.
    const animation::AnimatorLayerBindingData& layer = m_ControllerSet.bindings->m_Layer;
    animation::DestroyValueArray(workspace->m_Values, m_Allocator);
    animation::DestroyValueArrayMask(workspace->m_ValuesMask, m_Allocator);
    workspace->m_Values = nullptr;
    workspace->m_ValuesMask = nullptr;
    if (layer.m_ValueConstant) {
        workspace->m_Values = animation::CreateValueArray(*layer.m_ValueConstant, m_Allocator);
        workspace->m_ValuesMask = animation::CreateValueArrayMask(*layer.m_ValueConstant, m_Allocator);
        if (workspace->m_Values && layer.m_DefaultValues)
            animation::CopyValueArray(*layer.m_DefaultValues, *workspace->m_Values);
    }
    FillEvaluationContext();
}

void Animator::FillEvaluationContext()
{
    FillEvaluationContext(m_EvaluationContext, m_AvatarSet, m_ControllerSet, m_AllowConstantClipSamplingOptimization);
}

void Animator::FillEvaluationContext(AnimatorEvaluationContext& context, const AvatarBindingSet& avatarSet,
                                     const ControllerBindingSet& controllerSet, bool allowConstantSampling)
{
    context = AnimatorEvaluationContext();
    const animation::GenericBindingConstant* bindings = controllerSet.bindings;
    if (!bindings)
        return;
    const animation::AnimatorLayerBindingData& layer = bindings->m_Layer;
    context.valueConstant = layer.m_ValueConstant;
    context.defaultValues = layer.m_DefaultValues;
    context.skeletonBindings.m_NodeSlots = layer.m_NodeSlots;
    context.skeletonBindings.m_NodeSlotCount = layer.m_NodeCount;
    context.avatarConstant = avatarSet.constant;
    const animation::AnimationClipSet* set = controllerSet.clipSet ? controllerSet.clipSet->m_AnimationSet : nullptr;
    if (set) {
        context.clipEntries = set->m_Entries;
        context.clipCount = set->m_ClipCount;
        context.gravityWeightIndex = set->m_GravityWeightIndex;
        context.objectReferenceParameter = set->m_ObjectReferenceParameter;
    }
    context.allowConstantClipSamplingOptimization = allowConstantSampling;
    const animation::AvatarConstant* avatar = avatarSet.constant;
    const bool human = avatar && animation::AvatarHasHuman(*avatar);
    const bool rootAnimated = set && set->m_AnimatesRoot;
    const bool rootBone = avatar && avatar->m_RootMotionBoneIndex >= 0;
    context.hasGenericRootMotion = !human && (rootBone || rootAnimated);
    context.isHuman = human;
    context.layersAffectMassCenter = avatarSet.input && avatarSet.input->m_LayersAffectMassCenter;
}

void Animator::ConnectControllerPlayable()
{
    if (RuntimeAnimatorController* controller = GetRuntimeAnimatorController()) {
        if (!m_ControllerPlayable) {
            m_ControllerPlayable = NewAnimationPlayable<AnimatorControllerPlayable>(m_Allocator);
            if (!m_ControllerPlayable)
                return;
        }
        m_ControllerPlayable->SetController(controller);
        m_RootPlayable = m_ControllerPlayable;
        m_ControllerPlayable->BindAnimator(*this);
        if (IsActiveAndEnabledBehaviour())
            Play(m_ControllerPlayable, nullptr);
    } else if (AnimationPlayable* root = AsAnimationPlayable(m_RootPlayable)) {
        root->BindAnimator(*this);
    }
    FillEvaluationContext();
    if (m_RootPlayable) {
        SetEvaluationContextOnTree(m_RootPlayable, m_EvaluationContext);
        GetControllerPlayables();
    }
}

void Animator::CollectPropertyBlockRenderers()
{
    m_PropertyBlockRenderers.clear();
    const animation::GenericBindingConstant* bindings = m_ControllerSet.bindings;
    if (!bindings)
        return;
    const Object* previous = nullptr;
    for (int32_t index = 0; index < bindings->m_FloatCount; ++index) {
        const BoundProperty& property = bindings->m_Floats[index];
        if (property.kind != kRendererMaterialPropertyKind || !property.targetObject ||
            property.targetObject == previous)
            continue;
        previous = property.targetObject;
        m_PropertyBlockRenderers.push_back(property.targetObject->GetInstanceID());
    }
}

void Animator::ReleasePlayables()
{
    if (m_ControllerPlayable) {
        m_ControllerPlayable->ReleaseResources();
        m_ControllerPlayable->SetController(nullptr);
    }
    if (AnimationPlayable* root = AsAnimationPlayable(m_RootPlayable))
        root->ReleaseAnimator();
    ForgetControllerPlayables();
}

void Animator::ClearBindings()
{
    ReleaseBindings();
    if (!IsActiveAndEnabledBehaviour())
        Stop();
    m_AssetUsers.Clear();
    m_AvatarUser.Unlink();
}

void Animator::ReleaseBindings()
{
    InvokeEvent(kObjectAnimatorEvent);
    if (!m_SkinningJobTicket.IsEmpty())
        WaitForJobTicket(m_SkinningJobTicket);
    DestroyAvatarSet();
    m_BoundClips.clear();
    m_ClipsHaveEvents = false;
    DestroyControllerSet();
    m_EvaluationContext = AnimatorEvaluationContext();
    ReleasePlayables();
    // A rebind lets go of the root first: the Animator's own controller playable still gives up its behaviours,
    // which the next controller's binding would otherwise find in place and keep instead of making its own.
    if (AnimationPlayable* root = AsAnimationPlayable(m_RootPlayable))
        root->UnbindAnimator();
    else if (m_ControllerPlayable)
        m_ControllerPlayable->UnbindAnimator();
}

void Animator::ClearBindingsAfterReload()
{
    m_BoundClips.clear();
    DestroyControllerSet();
    m_EvaluationContext = AnimatorEvaluationContext();
}

void Animator::DropControllerPlayable()
{
    if (!m_ControllerPlayable)
        return;
    if (m_RootPlayable == m_ControllerPlayable)
        m_RootPlayable = nullptr;
    ReleaseResourcesOnTree(m_ControllerPlayable);
    m_ControllerPlayable->DestroyWithAllocator(m_Allocator);
    m_ControllerPlayable = nullptr;
    ForgetControllerPlayables();
}

void Animator::WriteCurrentValues()
{
    const animation::GenericBindingConstant* bindings = m_ControllerSet.bindings;
    const animation::AvatarWorkspace* workspace = m_AvatarSet.workspace;
    if (!bindings || !workspace || !workspace->m_Values)
        return;
    animation::WriteFloatValues(*bindings, *workspace->m_Values);
    animation::WriteObjectValues(*bindings, *workspace->m_Values);
    if (Transform* transform = GetGameObject().QueryTransform()) {
        animation::WriteTransformValues(*bindings, *workspace->m_Values, *transform);
        animation::SendTransformChanges(*transform);
    }
}

void Animator::CollectClips()
{
    m_BoundClips.clear();
    // The Animator's own controller playable lists its controller's clips, but a rebind takes the controller from
    // it before the clips are collected and gives it back only once they are: the controller answers for it.
    AnimationPlayable* root = AsAnimationPlayable(m_RootPlayable);
    if (root && root != m_ControllerPlayable) {
        root->CollectClipList(m_BoundClips);
        return;
    }
    if (RuntimeAnimatorController* controller = GetRuntimeAnimatorController())
        for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
            m_BoundClips.push_back(clip.Resolve());
}

const ControllerPlayableList& Animator::GetControllerPlayables()
{
    if (m_ControllerPlayables.empty()) {
        if (AnimationPlayable* root = AsAnimationPlayable(m_RootPlayable))
            root->CollectControllerPlayables(m_ControllerPlayables);
        // Behaviours are made when a controller playable binds, which is before its tree's list is collected,
        // and go when the bindings go, which empties the list.
        m_HasStateMachineBehaviours = std::any_of(
            m_ControllerPlayables.begin(), m_ControllerPlayables.end(),
            [](const AnimatorControllerPlayable* playable) { return playable->HasStateMachineBehaviours(); });
        m_ControllerPlayablesCollected = !m_ControllerPlayables.empty();
    }
    return m_ControllerPlayables;
}

void Animator::ForgetControllerPlayables()
{
    m_ControllerPlayables.clear();
    m_ControllerPlayablesCollected = false;
    m_HasStateMachineBehaviours = false;
}

bool Animator::HasStateMachineBehaviours()
{
    if (!m_ControllerPlayablesCollected)
        GetControllerPlayables();
    return m_HasStateMachineBehaviours;
}

AnimatorControllerPlayable* Animator::FirstControllerPlayable()
{
    if (!m_RootPlayable)
        return nullptr;
    const ControllerPlayableList& playables = GetControllerPlayables();
    return playables.empty() ? nullptr : playables[0];
}

// ---- Controller, avatar and modes ----

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller.Resolve();
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar.Resolve();
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    if ((controller ? controller->GetInstanceID() : 0) == m_Controller.GetInstanceID())
        return;
    if (controller && IsDerivedFrom(*controller, AnimatorOverrideController::kClassID) && !controller->GetAsset()) {
        const EngineString text = FormatString("Could not set Runtime Animator Controller. The controller %s is an "
                                               "AnimatorOverrideController with no AnimatorController to override.",
                                               controller->GetName());
        ReportMessage(text.c_str(), 0, "", 0, kReportError, GetInstanceID());
        return;
    }
    m_Controller = controller;
    Rebind();
}

void Animator::SetAvatar(Avatar* avatar)
{
    if ((avatar ? avatar->GetInstanceID() : 0) == m_Avatar.GetInstanceID())
        return;
    m_Avatar = avatar;
    Rebind();
}

void Animator::SetCullingMode(int32_t mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject && gameObject->IsActive())
        SetUpVisibility();
}

void Animator::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    if (IsActiveAndEnabledBehaviour()) {
        Stop();
        if (m_RootPlayable)
            Play(m_RootPlayable, nullptr);
    }
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    ClearBindings();
}

Transform& Animator::GetAvatarRoot()
{
    Transform& own = *GetGameObject().QueryTransform();
    const Avatar* avatar = GetAvatar();
    const animation::AvatarConstant* constant = avatar ? avatar->GetConstant() : nullptr;
    const animation::Skeleton* skeleton = constant ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (!skeleton || skeleton->m_Count == 0)
        return own;
    Transform* best = FindBestAvatarRoot(*skeleton, constant->m_SkeletonNameIDArray.Get(),
                                         constant->m_SkeletonNameIDCount, own, m_HasTransformHierarchy);
    return best ? *best : own;
}

// ---- Messages ----

void Animator::HandleTransformChanged(int32_t mask)
{
    if (!m_AvatarSet.initialized)
        return;
    if (Transform* transform = GetGameObject().QueryTransform())
        HandleTransformChanged(mask, *transform);
}

void Animator::HandleTransformChanged(int32_t mask, Transform& transform)
{
    if (!m_AvatarSet.memory)
        return;
    animation::xform& root = m_AvatarSet.memory->m_AvatarX;
    const auto position = [](const Vector3f& p) { return math::float4(p.x, p.y, p.z, 0.0f); };
    const auto rotation = [](const Quaternionf& q) { return math::float4(q.x, q.y, q.z, q.w); };
    if ((mask & kPositionChanged) && (mask & kRotationChanged)) {
        Vector3f p;
        Quaternionf q;
        transform.GetPositionAndRotation(p, q);
        root.t = position(p);
        root.q = rotation(q);
    } else if (mask & kPositionChanged) {
        root.t = position(transform.GetPosition());
    } else if (mask & kRotationChanged) {
        root.q = rotation(transform.GetRotation());
    }
    if (mask & kScaleChanged) {
        const Vector3f s = transform.GetLossyScale();
        root.s = math::float4(s.x, s.y, s.z, 1.0f);
    }
}

void Animator::HandleComponentAdded(Component* component)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!component || !IsDerivedFrom(*component, Renderer::kClassID) || !gameObject || !gameObject->IsActive())
        return;
    SetUpVisibility();
}

// ---- Visibility ----

void Animator::WatchRenderers(Transform& transform)
{
    dynamic_array<Transform*> transforms(kMemTempAlloc);
    CollectTransformHierarchy(transform, transforms);
    for (Transform* each : transforms) {
        GameObject& gameObject = each->GetGameObject();
        for (size_t index = 0; index < gameObject.GetComponentCount(); ++index) {
            Component* component = gameObject.GetComponentPtrAtIndex(index);
            if (!component || !IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(index), Renderer::kClassID))
                continue;
            m_WatchedRenderers.push_back(component->GetInstanceID());
            component->AddEvent(&Animator::OnRendererEvent, this);
        }
    }
}

void Animator::StopWatchingRenderers()
{
    for (int32_t instanceID : m_WatchedRenderers)
        if (Object* renderer = FindObjectInInstanceIDMap(instanceID))
            renderer->RemoveEvent(&Animator::OnRendererEvent, this);
    m_WatchedRenderers.clear();
}

bool Animator::AnyWatchedRendererVisible() const
{
    for (int32_t instanceID : m_WatchedRenderers) {
        const Renderer* renderer = dynamic_cast<const Renderer*>(FindObjectInInstanceIDMap(instanceID));
        if (renderer && renderer->IsInScene() && renderer->IsVisible())
            return true;
    }
    return false;
}

void Animator::OnRendererEvent(void* userData, Object* renderer, ObjectEventKind kind)
{
    Animator& animator = *static_cast<Animator*>(userData);
    switch (kind) {
    case kObjectBecameVisible:
        animator.OnVisibilityChanged(true);
        break;
    case kObjectLeavesRegistry: {
        dynamic_array<int32_t>& watched = animator.m_WatchedRenderers;
        const int32_t instanceID = renderer ? renderer->GetInstanceID() : 0;
        for (size_t index = 0; index < watched.size(); ++index)
            if (watched[index] == instanceID) {
                watched[index] = watched.back();
                watched.pop_back();
                break;
            }
        animator.OnVisibilityChanged(animator.AnyWatchedRendererVisible());
        break;
    }
    case kObjectBecameInvisible:
        animator.OnVisibilityChanged(animator.AnyWatchedRendererVisible());
        break;
    default:
        break;
    }
}

// ---- Class ----

void Animator::RegisterClass()
{
    if (!FindClassInfo(DirectorPlayer::kClassID))
        DirectorPlayer::RegisterClass();
    RegisterDerivedClass<Animator, DirectorPlayer>("Animator", false);
}

void Animator::InitializeClass()
{
    // Tools that start no message handler leave the handlers out.
    if (GetMessageHandler()) {
        RegisterMessageCallback(kClassID, kOnTransformChanged, &OnAnimatorTransformChanged, kMessageParameterInt);
        RegisterMessageCallback(kClassID, kOnDidModifyAnimatorController, &OnAnimatorAssetChanged, 0);
        RegisterMessageCallback(kClassID, kOnDidModifyMotion, &OnAnimatorAssetChanged, 0);
        RegisterMessageCallback(kClassID, kOnDidDeleteMotion, &OnAnimatorAssetChanged, 0);
        RegisterMessageCallback(kClassID, kOnDidModifyAvatar, &OnAnimatorAssetChanged, 0);
        RegisterMessageCallback(kClassID, kOnDidAddComponent, &OnAnimatorComponentAdded, Component::kClassID);
    }
    RegisterStateMachineBehaviourMethodSlots();
    // The human name lists live while the engine runs.
    BuildHumanNameLists();
    AnimatorSkinningAccess access;
    access.hasTransformHierarchy = &AnimatorHasTransformHierarchy;
    access.getAvatarConstant = &AnimatorAvatarConstant;
    access.getAvatarIdentity = &AnimatorAvatarIdentity;
    access.getSkinningJobTicket = &AnimatorSkinningTicket;
    access.getGlobalSkeletonPose = &AnimatorGlobalSkeletonPose;
    SetAnimatorSkinningAccess(access);
    EngineEventCallbacks::Get().didReloadScripts.Register(&ClearEveryAnimatorAfterReload);
}

void Animator::CleanupClass()
{
    EngineEventCallbacks::Get().didReloadScripts.Unregister(&ClearEveryAnimatorAfterReload);
    SetAnimatorSkinningAccess(AnimatorSkinningAccess());
    FreeHumanNameLists();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Animator)
