#include "Runtime/Animation/Components/Animation.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {
LegacyAnimationLists* g_Lists = nullptr;

constexpr const char* kQueuedCloneSuffix = " - Queued Clone";

double CurrentTime()
{
    return GetTimeManager().GetCurTime();
}

// The player loop's slot: the fixed-step list inside a fixed step, the frame list otherwise.
void UpdateLegacyAnimation()
{
    if (!g_Lists)
        return;
    const TimeManager* time = GetTimeManagerObject();
    UpdateAnimationList(*g_Lists, CurrentTime(), time && time->IsInFixedStep());
}

// Records beyond the states (or beyond the count given) are left alone.
class LegacyStateSync : public AnimationStateSyncProvider
{
public:
    int32_t GetStateCount(Animation& animation) override { return animation.GetStateCount(); }
    void ReadStates(Animation& animation, AnimationStateSyncRecord* records, int32_t count) override
    {
        const int32_t n = std::min(count, animation.GetStateCount());
        for (int32_t i = 0; i < n; ++i) {
            const AnimationState& state = *animation.GetStates()[static_cast<size_t>(i)];
            records[i] = {static_cast<uint8_t>(state.GetEnabled() ? 1 : 0), state.GetWeight(),
                          static_cast<float>(state.GetTime())};
        }
    }
    void WriteStates(Animation& animation, const AnimationStateSyncRecord* records, int32_t count) override
    {
        const int32_t n = std::min(count, animation.GetStateCount());
        for (int32_t i = 0; i < n; ++i) {
            AnimationState& state = *animation.GetStates()[static_cast<size_t>(i)];
            state.SetEnabled(records[i].enabled != 0);
            state.SetWeight(records[i].weight);
            state.SetTime(records[i].time);
        }
    }
};

bool UsesAutomaticEnd(int32_t wrapMode)
{
    return wrapMode == kWrapDefault || wrapMode == kWrapOnce;
}
} // namespace

void CreateAnimationStateSyncProvider()
{
    PublishModuleInterface<LegacyStateSync>(&SetAnimationStateSyncProvider, kMemAnimation);
}

// Freed without a destructor: the provider holds nothing.
void DestroyAnimationStateSyncProvider()
{
    AnimationStateSyncProvider* provider = GetAnimationStateSyncProvider();
    SetAnimationStateSyncProvider(nullptr);
    if (provider)
        FreeWithLabel(provider, kMemAnimation);
}

LegacyAnimationLists* GetLegacyAnimationLists()
{
    return g_Lists;
}

void UpdateAnimationList(LegacyAnimationLists& lists, double time, bool fixedStep)
{
    IntrusiveList& list = fixedStep ? lists.fixedStep : lists.frame;
    // Members that leave during the walk are not advanced; those that join wait for the next walk.
    IntrusiveList pending;
    pending.AppendAll(list);
    while (IntrusiveListNode* first = pending.Front()) {
        AnimationListNode& node = static_cast<AnimationListNode&>(*first);
        list.Append(node);
        // While this member advances: the next one's first state and the link of the one after it.
        if (IntrusiveListNode* next = pending.Front()) {
            __builtin_prefetch(next->next);
            static_cast<AnimationListNode*>(next)->owner->PrefetchStates();
        }
        node.owner->Advance(time);
    }
}

// ---- Class record and lifecycle ----

Animation::Animation(int label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_ListNode.owner = this;
}

Animation::~Animation()
{
    if (m_DestroyedFlag)
        *m_DestroyedFlag = true;
    m_ListNode.Unlink();
    DestroyStates();
    ReleaseRenderers();
}

void Animation::RegisterClass()
{
    RegisterDerivedClass<Animation, Behaviour>("Animation", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Animation)

void Animation::InitializeClass()
{
    AnimationClip::SetLegacyClipChanged(&AnimationState::OnLegacyClipChanged);
    g_Lists =
        new (AllocateWithLabel(sizeof(LegacyAnimationLists), kMemAnimation, 16, "", __LINE__)) LegacyAnimationLists();
    GetPlayerLoopCallbacks().LegacyAnimationUpdate = &UpdateLegacyAnimation;
    CreateAnimationStateSyncProvider();
    RegisterRenamedField("Animation", "m_AnimatePhysics", "m_PlayFixedFrameRate");
    RegisterRenamedField("Animation", "m_AnimateOnlyIfVisible", "m_AnimateIfVisible");
}

void Animation::CleanupClass()
{
    AnimationClip::SetLegacyClipChanged(nullptr);
    GetPlayerLoopCallbacks().LegacyAnimationUpdate = nullptr;
    if (g_Lists) {
        g_Lists->~LegacyAnimationLists();
        FreeWithLabel(g_Lists, kMemAnimation);
        g_Lists = nullptr;
    }
    DestroyAnimationStateSyncProvider();
}

void Animation::PrepareForDeletion()
{
    Behaviour::PrepareForDeletion();
    m_ListNode.Unlink();
}

void Animation::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    ReleaseRenderers();
    if (m_CullingType == 1 && !m_States.empty()) {
        if (Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr)
            CollectRenderers(*transform);
        UpdateVisibility();
    }
    if (m_PlayAutomatically && (mode & (0x1 | 0x4 | 0x8)) && GetGameObjectPtr() && GetGameObject().IsActive())
        PlayDefaultAnimation(4);
}

void Animation::Deactivate(DeactivateOperation operation)
{
    Behaviour::Deactivate(operation);
    Stop();
    m_DirtyMask |= AnimationState::kDirtyBindings;
}

void Animation::AddToManager()
{
    m_ListNode.Unlink();
    if (!g_Lists || !GetEnabled() || !(m_Visible || m_CullingType == 0) || !GetGameObjectPtr() ||
        !GetGameObject().IsActive() || m_States.empty())
        return;
    (m_AnimatePhysics ? g_Lists->fixedStep : g_Lists->frame).Append(m_ListNode);
}

void Animation::RemoveFromManager()
{
    m_ListNode.Unlink();
}

// ---- States ----

void Animation::DestroyStates()
{
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    m_FirstState = nullptr;
    m_Queue.clear();
}

void Animation::DestroyStateAt(size_t index)
{
    AnimationState* state = m_States[index];
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [state](const QueuedAnimation& record) { return record.state == state; }),
                  m_Queue.end());
    if (m_Advancing > 0) {
        // The step still walks the list: it frees the state itself.
        state->Release();
        state->StopAndDelete();
        return;
    }
    delete state;
    m_States.erase(m_States.begin() + static_cast<std::ptrdiff_t>(index));
    m_FirstState = m_States.empty() ? nullptr : m_States.front();
}

AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip)
{
    if (!clip || clip->IsLegacy())
        return clip;
    const std::string message = std::string("The AnimationClip '") + clip->GetName() +
                                "' used by the Animation component '" + GetName() + "' must be marked as Legacy.";
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportWarning, clip->GetInstanceID());
    return nullptr;
}

void Animation::EnsureStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    DestroyStates();
    m_States.reserve(m_Animations.size());
    const double now = CurrentTime();
    for (const PPtr<AnimationClip>& entry : m_Animations) {
        AnimationClip* clip = CheckLegacyClip(entry.Resolve());
        if (!clip)
            continue;
        AnimationState* state = new AnimationState();
        m_States.push_back(state);
        m_FirstState = m_States.front();
        state->Init(clip->GetName(), clip, now, clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false);
    }
    if (m_CullingType == 1) {
        ReleaseRenderers();
        if (Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr)
            CollectRenderers(*transform);
        m_Visible = false;
        for (int32_t id : m_Renderers)
            if (const Renderer* renderer = dynamic_cast<const Renderer*>(FindObjectInInstanceIDMap(id)))
                m_Visible = m_Visible || renderer->IsVisible();
    }
    m_DirtyMask |= AnimationState::kDirtyBindings;
    AddToManager();
}

AnimationState* Animation::FindState(const EngineString& name)
{
    EnsureStates();
    for (AnimationState* state : m_States)
        if (!state->IsToDelete() && state->GetName() == name)
            return state;
    return nullptr;
}

bool Animation::HasState(const AnimationState& state) const
{
    return std::find(m_States.begin(), m_States.end(), &state) != m_States.end();
}

void Animation::ReportNotFound(const EngineString& name) const
{
    const std::string message = std::string("The animation state ") + name.c_str() +
                                " could not be played because it couldn't be found!\nPlease attach an animation clip "
                                "with the name '" +
                                name.c_str() + "' or call this function only for existing animations.";
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, GetInstanceID());
}

void Animation::ReportNotAttached(const AnimationState& state) const
{
    const std::string message = std::string("The animation state ") + state.GetName().c_str() +
                                " could not be played because it is not attached to the animation component!\nYou "
                                "have to provide an animation state that is attached to the same animation component.";
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, GetInstanceID());
}

bool Animation::Play(const EngineString& name, int32_t playMode)
{
    if (playMode == 1)
        CrossFadeQueued(name, 0.0f, 0, 0);
    else
        CrossFade(name, 0.0f, playMode);
    return true;
}

void Animation::CrossFade(const EngineString& name, float fadeLength, int32_t playMode)
{
    if (AnimationState* state = FindState(name))
        CrossFadeState(*state, fadeLength, playMode, true);
    else
        ReportNotFound(name);
}

void Animation::Blend(const EngineString& name, float targetWeight, float fadeLength)
{
    if (AnimationState* state = FindState(name))
        BlendState(*state, targetWeight, fadeLength);
    else
        ReportNotFound(name);
}

AnimationState* Animation::CrossFadeQueued(const EngineString& name, float fadeLength, int32_t queueMode,
                                           int32_t playMode)
{
    AnimationState* state = FindState(name);
    if (!state) {
        ReportNotFound(name);
        return nullptr;
    }
    return QueueState(*state, fadeLength, queueMode, playMode);
}

void Animation::CrossFadeState(AnimationState& state, float fadeLength, int32_t playMode, bool removeQueued)
{
    const bool allLayers = (playMode & 4) != 0;
    bool found = false;
    for (AnimationState* each : m_States) {
        if (!allLayers && each->GetLayer() != state.GetLayer())
            continue;
        if (each == &state) {
            each->SetEnabled(true);
            if (fadeLength > 0.001f)
                each->FadeTo(1.0f, fadeLength, false);
            else
                each->SetWeightNow(1.0f, false);
            each->SetFadeLength(fadeLength);
            found = true;
        } else if (fadeLength > 0.001f) {
            each->FadeTo(0.0f, fadeLength, true);
        } else {
            each->Stop();
            each->SetWeight(0.0f);
        }
    }
    if (removeQueued) {
        for (size_t i = 0; i < m_Queue.size();) {
            AnimationState* queued = m_Queue[i].state;
            if (allLayers || queued->GetLayer() == state.GetLayer()) {
                queued->StopAndDelete();
                m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    if (!found)
        ReportNotAttached(state);
}

void Animation::BlendState(AnimationState& state, float targetWeight, float fadeLength)
{
    if (!HasState(state)) {
        ReportNotAttached(state);
        return;
    }
    state.SetEnabled(true);
    state.FadeTo(targetWeight, fadeLength, false);
    state.SetFadeLength(fadeLength);
}

AnimationState* Animation::CloneForQueue(AnimationState& state)
{
    EnsureStates();
    if (!HasState(state))
        return nullptr;
    AnimationState* clone = new AnimationState();
    clone->Init(state.GetName() + kQueuedCloneSuffix, state.GetClip(), CurrentTime(), state.GetWrapMode(), true);
    clone->SetParentName(state.GetName());
    clone->SetLayer(state.GetLayer());
    clone->ShareCurveTable(state);
    clone->ClearDirtyMask();
    m_States.push_back(clone);
    m_FirstState = m_States.front();
    m_DirtyMask |= AnimationState::kDirtyOrder;
    return clone;
}

AnimationState* Animation::QueueState(AnimationState& state, float fadeLength, int32_t queueMode, int32_t playMode)
{
    AnimationState* clone = CloneForQueue(state);
    if (!clone) {
        ReportNotAttached(state);
        return nullptr;
    }
    clone->SetQueuedClone();
    if (queueMode != 0)
        CrossFadeState(*clone, fadeLength, playMode, true);
    else
        m_Queue.push_back(QueuedAnimation{playMode, 0, fadeLength, clone});
    return clone;
}

bool Animation::PlayDefaultAnimation(int32_t playMode)
{
    AnimationClip* clip = m_Animation.Resolve();
    if (!clip)
        return false;
    EnsureStates();
    auto found = std::find_if(m_States.begin(), m_States.end(),
                              [clip](const AnimationState* state) { return state->GetClip() == clip; });
    if (found == m_States.end()) {
        ReportMessage("Default clip could not be found in attached animations list.", 0, "", __LINE__, kReportLog,
                      GetInstanceID());
        return false;
    }
    if (playMode == 1)
        QueueState(**found, 0.0f, 0, 0);
    else
        CrossFadeState(**found, 0.0f, playMode, true);
    return true;
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

void Animation::Stop(const EngineString& name)
{
    for (AnimationState* state : m_States)
        if (state->IsClone() ? state->GetParentName() == name : state->GetName() == name)
            state->Stop();
    m_Queue.erase(
        std::remove_if(m_Queue.begin(), m_Queue.end(),
                       [&name](const QueuedAnimation& record) { return record.state->GetParentName() == name; }),
        m_Queue.end());
}

void Animation::Rewind()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0);
}

void Animation::Rewind(const EngineString& name)
{
    if (m_States.empty())
        return;
    if (AnimationState* state = FindState(name))
        state->SetTime(0.0);
}

bool Animation::IsPlaying() const
{
    return std::any_of(m_States.begin(), m_States.end(), [](const AnimationState* s) { return s->GetEnabled(); });
}

bool Animation::IsPlaying(const EngineString& name)
{
    if (AnimationState* state = FindState(name); state && state->GetEnabled())
        return true;
    return std::any_of(m_States.begin(), m_States.end(), [&name](const AnimationState* s) {
        return s->IsClone() && s->GetParentName() == name && s->GetEnabled();
    });
}

void Animation::AddClip(AnimationClip& source, const EngineString& newName, int32_t firstFrame, int32_t lastFrame,
                        bool addLoopFrame)
{
    AnimationClip* clip = CheckLegacyClip(&source);
    if (!clip)
        return;
    const bool wholeClip = firstFrame == kWholeClipFirstFrame && lastFrame == kWholeClipLastFrame;
    if (addLoopFrame || !wholeClip || newName != EngineString(source.GetName())) {
        AnimationClip* copy =
            static_cast<AnimationClip*>(ProduceInstance<AnimationClip>(kMemBaseObject, ObjectCreationMode::Default));
        Object::IssueInstanceID(copy);
        copy->Reset();
        CopySerialized(source, *copy);
        copy->SetName(newName.c_str());
        if (addLoopFrame || !wholeClip) {
            copy->ClearCurves();
            // A sample rate of 0 or less from data would divide into infinities: the frames then count as seconds.
            const float rate = source.GetSampleRate() > 0.0f ? source.GetSampleRate() : 1.0f;
            source.CopyCurveRange(*copy, static_cast<float>(firstFrame) / rate, static_cast<float>(lastFrame) / rate,
                                  addLoopFrame);
        }
        clip = copy;
    }
    auto entry = std::find_if(m_Animations.begin(), m_Animations.end(), [&newName](const PPtr<AnimationClip>& each) {
        const AnimationClip* resolved = each.Resolve();
        return resolved && newName == resolved->GetName();
    });
    if (entry != m_Animations.end())
        *entry = PPtr<AnimationClip>(clip);
    else
        m_Animations.push_back(PPtr<AnimationClip>(clip));
    if (m_States.empty())
        return;
    m_DirtyMask |= AnimationState::kDirtyBindings;
    for (size_t i = 0; i < m_States.size(); ++i)
        if (m_States[i]->GetName() == newName) {
            DestroyStateAt(i);
            break;
        }
    AnimationState* state = new AnimationState();
    m_States.push_back(state);
    m_FirstState = m_States.front();
    state->Init(newName, clip, CurrentTime(), clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false);
}

void Animation::RemoveClip(AnimationClip& clip)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (m_Animations[i].Resolve() == &clip) {
            m_Animations.erase(m_Animations.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    if (!removed)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->GetClip() == &clip)
            DestroyStateAt(i);
    m_DirtyMask |= AnimationState::kDirtyBindings;
}

void Animation::RemoveClip(const EngineString& name)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;) {
        AnimationClip* clip = m_Animations[i].Resolve();
        if (clip && name == clip->GetName()) {
            m_Animations.erase(m_Animations.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    if (!removed)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->GetName() == name)
            DestroyStateAt(i);
    m_DirtyMask |= AnimationState::kDirtyBindings;
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    EnsureStates();
    return index >= 0 && static_cast<size_t>(index) < m_States.size() ? m_States[static_cast<size_t>(index)] : nullptr;
}

int32_t Animation::GetStateCount()
{
    EnsureStates();
    return static_cast<int32_t>(m_States.size());
}

void Animation::SyncLayer(int32_t layer)
{
    auto at = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (at == m_SyncedLayers.end() || *at != layer)
        m_SyncedLayers.insert(at, layer);
}

void Animation::SetWrapModeAll(int32_t mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_States)
        state->SetWrapMode(mode);
}

// ---- Lists, the step and culling ----

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    if (m_ListNode.IsLinked() && g_Lists)
        (m_AnimatePhysics ? g_Lists->fixedStep : g_Lists->frame).Append(m_ListNode);
}

void Animation::SetCullingType(int32_t type)
{
    if (type == 2 || type == 3)
        type = 1;
    if (m_CullingType == 1)
        ReleaseRenderers();
    else
        RemoveFromManager();
    m_CullingType = type;
    if (type == 1 && !m_States.empty()) {
        ReleaseRenderers();
        if (Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr)
            CollectRenderers(*transform);
        UpdateVisibility();
    } else if (type == 0 && !m_ListNode.IsLinked()) {
        AddToManager();
    }
}

void Animation::SyncLayerTime(int32_t layer)
{
    float weights = 0.0f, speeds = 0.0f, times = 0.0f;
    for (const AnimationState* state : m_States) {
        // A state without length (its clip was gone before it was made) cannot be normalized: it is left out.
        if (!state->GetEnabled() || state->GetLayer() != layer || !(state->GetLength() > 0.0f))
            continue;
        const float w = std::max(state->GetWeight(), 0.0f);
        weights += w;
        speeds += state->GetSpeed() / state->GetLength() * w;
        times += static_cast<float>(state->GetTime()) / state->GetLength() * w;
    }
    if (!(weights > AnimationState::kActiveWeight))
        return;
    for (AnimationState* state : m_States) {
        if (!state->GetEnabled() || state->GetLayer() != layer || !(state->GetLength() > 0.0f))
            continue;
        state->SetEffectiveSpeed(state->GetLength() * speeds / weights);
        state->SetTime(state->GetLength() * times / weights);
    }
}

void Animation::RemainingTime(int32_t layer, float& all, float& one) const
{
    all = one = 0.0f;
    for (const AnimationState* state : m_States) {
        if (!state->GetEnabled())
            continue;
        const float remaining = UsesAutomaticEnd(state->GetWrapMode())
                                    ? state->GetLength() - static_cast<float>(state->GetTime())
                                    : std::numeric_limits<float>::infinity();
        all = std::max(all, remaining);
        if (state->GetLayer() == layer)
            one = std::max(one, remaining);
    }
}

void Animation::Advance(double time)
{
    bool destroyed = false;
    bool* outerFlag = m_DestroyedFlag;
    m_DestroyedFlag = &destroyed;
    ++m_Advancing;
    if (!m_SyncedLayers.empty())
        for (int32_t layer : std::vector<int32_t>(m_SyncedLayers))
            SyncLayerTime(layer);
    bool poseNeeded = false;
    // Without outside code run and without states to delete, the dirty bits taken here are all there are.
    bool sweep = false;
    std::vector<AnimationState*> stopped;
    // By position: callbacks may append clones, stop states or remove clips (those wait, flagged, for this walk).
    for (size_t i = 0; i < m_States.size(); ++i) {
        AnimationState* state = m_States[i];
        if (state->GetEnabled() && !state->IsToDelete()) {
            sweep = sweep || state->MayCallOut();
            const bool stop = state->Update(time, this);
            if (destroyed)
                return;
            if (stop && !state->IsToDelete())
                stopped.push_back(state);
        }
        if (state->GetClip() && state->GetEnabled() && state->GetWeight() > AnimationState::kActiveWeight)
            poseNeeded = true;
        m_DirtyMask |= state->TakeDirtyMask();
        sweep = sweep || state->IsToDelete();
    }
    --m_Advancing;
    for (size_t i = 0; sweep && i < m_States.size();) {
        AnimationState* state = m_States[i];
        m_DirtyMask |= state->TakeDirtyMask();
        if (state->IsToDelete()) {
            stopped.erase(std::remove(stopped.begin(), stopped.end(), state), stopped.end());
            DestroyStateAt(i);
            m_DirtyMask |= AnimationState::kDirtyOrder;
        } else {
            ++i;
        }
    }
    float remainingAll = -1.0f, remainingOne = -1.0f;
    int32_t rememberedLayer = -1;
    for (size_t i = 0; i < m_Queue.size();) {
        const QueuedAnimation record = m_Queue[i];
        bool starts;
        if (record.playMode & 4) {
            if (remainingAll < 0.0f) {
                rememberedLayer = record.state->GetLayer();
                RemainingTime(rememberedLayer, remainingAll, remainingOne);
            }
            starts = record.fadeLength >= remainingAll;
        } else {
            if (record.state->GetLayer() != rememberedLayer || remainingOne < 0.0f) {
                rememberedLayer = record.state->GetLayer();
                RemainingTime(rememberedLayer, remainingAll, remainingOne);
            }
            starts = record.fadeLength >= remainingOne;
        }
        if (!starts) {
            ++i;
            continue;
        }
        m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
        CrossFadeState(*record.state, record.fadeLength, record.playMode, false);
        remainingAll = remainingOne = -1.0f;
        poseNeeded = true;
    }
    if (!stopped.empty()) {
        for (AnimationState* state : stopped)
            state->PrepareFinalSample();
        ApplyPose();
        if (destroyed)
            return;
        for (AnimationState* state : stopped)
            state->RestoreAfterFinalSample();
    } else if (poseNeeded) {
        ApplyPose();
        if (destroyed)
            return;
    }
    m_DestroyedFlag = outerFlag;
}

void Animation::CollectRenderers(Transform& transform)
{
    if (Component* renderer = transform.GetGameObject().FindComponentDerivedFrom(Renderer::kClassID)) {
        m_Renderers.push_back(renderer->GetInstanceID());
        renderer->AddEvent(&Animation::OnRendererEvent, this);
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderers(transform.GetChild(i));
}

void Animation::ReleaseRenderers()
{
    for (int32_t id : m_Renderers)
        if (Object* renderer = FindObjectInInstanceIDMap(id))
            renderer->RemoveEvent(&Animation::OnRendererEvent, this);
    m_Renderers.clear();
}

void Animation::AddToManagerAndCatchUp()
{
    const bool wasListed = m_ListNode.IsLinked();
    AddToManager();
    // Coming into view shows the right pose in the same frame.
    if (!wasListed && m_ListNode.IsLinked())
        Advance(CurrentTime());
}

void Animation::UpdateVisibility()
{
    m_Visible = false;
    for (int32_t id : m_Renderers)
        if (const Renderer* renderer = dynamic_cast<const Renderer*>(FindObjectInInstanceIDMap(id)))
            m_Visible = m_Visible || renderer->IsVisible();
    AddToManagerAndCatchUp();
}

void Animation::OnRendererEvent(void* userData, Object* renderer, ObjectEventKind kind)
{
    Animation& animation = *static_cast<Animation*>(userData);
    switch (kind) {
    case kObjectBecameVisible:
        animation.m_Visible = true;
        animation.AddToManagerAndCatchUp();
        break;
    case kObjectBecameInvisible:
        animation.UpdateVisibility();
        break;
    case kObjectLeavesRegistry: {
        dynamic_array<int32_t>& list = animation.m_Renderers;
        const int32_t id = renderer ? renderer->GetInstanceID() : 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == id) {
                list[i] = list.back();
                list.pop_back();
                break;
            }
        animation.UpdateVisibility();
        break;
    }
    default:
        break;
    }
}
