#pragma once

#include "Runtime/Animation/Assets/LegacyClipUsers.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>
#include <map>
#include <utility>

class AnimationClip;
class Component;
class Transform;
struct AnimationEvent;

// Wrap modes of a legacy state.
enum LegacyWrapMode : int32_t
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8,
};

// The time inside the range a wrap mode gives; a range of no length loops and ping-pongs to its start.
float WrapTime(float t, std::pair<float, float> range, int32_t wrapMode);
// The loop of a time into the range in double precision (the start for a range of no length).
double RepeatTime(double t, double start, double stop);

// The playback record of one clip inside one legacy Animation: time, speed, weight, layer, wrapping, fades, the
// transforms it may animate and the clip events it has fired. Owned by its component, never an engine object.
class alignas(64) AnimationState final
{
public:
    enum Flags : uint32_t
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kQueuedClone = 0x8,
        kOwnsCurveTable = 0x10,
        kAutoFadeStarted = 0x20,
        kToDelete = 0x40,
        kHasEvents = 0x80,
        kIsClone = 0x100,
        kRefindCursor = 0x200,
        kNoEventLeft = 0x400,
        kCursorMask = 0x600, // both: held on an event
    };
    enum DirtyBits : int32_t
    {
        kDirtyBindings = 1,
        kDirtyOrder = 2,
    };
    // What a weight must pass to count as playing.
    static constexpr float kActiveWeight = 0.0001f;

    // How the state hands a passed event on: null is the clip events' delivery to the sender's game object.
    using EventDelivery = void (*)(AnimationEvent& event, Component* sender, AnimationState& state);
    static void SetEventDelivery(EventDelivery delivery);

    AnimationState() = default;
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    // From chunks of neighbouring blocks, so the frame step walks states made one after another in memory order.
    static void* operator new(size_t size);
    static void operator delete(void* block);
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const EngineString& name, AnimationClip* clip, double now, int32_t wrapMode, bool isClone);
    // Detaches from the clip, frees what the state owns and clears its script object's native reference.
    void Release();

    void SetEnabled(bool enable);
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    void Stop();
    void SetTime(double t);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    void SetEffectiveSpeed(float speed) { m_EffectiveSpeed = speed; }
    // The script's normalized speed: speed and effective speed, no event bookkeeping, wrap end unchanged.
    void SetSpeedDirectly(float speed) { m_Speed = m_EffectiveSpeed = speed; }
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer)
    {
        m_Layer = layer;
        m_DirtyMask |= kDirtyOrder;
    }
    int32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    float GetFadeLength() const { return m_FadeLength; }
    void SetFadeLength(float length) { m_FadeLength = length; }
    float GetStopTime() const { return m_StopTime; }
    float GetLength() const { return m_Range.second; }
    std::pair<float, float> GetRange() const { return m_Range; }
    AnimationClip* GetClip() const { return m_Clip; }
    const EngineString& GetName() const { return m_Name; }
    void SetName(const EngineString& name) { m_Name = name; }
    const EngineString& GetParentName() const { return m_ParentName; }
    void SetParentName(const EngineString& name) { m_ParentName = name; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsClone() const { return (m_Flags & kIsClone) != 0; }
    bool IsQueuedClone() const { return (m_Flags & kQueuedClone) != 0; }
    void SetQueuedClone() { m_Flags |= kQueuedClone; }
    bool IsToDelete() const { return (m_Flags & kToDelete) != 0; }
    // Stopped and flagged for deletion at the component's next step (a queued clone dropped from the queue).
    void StopAndDelete()
    {
        Stop();
        m_Flags |= kToDelete;
    }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    int32_t TakeDirtyMask()
    {
        const int32_t mask = m_DirtyMask;
        m_DirtyMask = 0;
        return mask;
    }
    void ClearDirtyMask() { m_DirtyMask = 0; }
    int32_t GetDirtyMask() const { return m_DirtyMask; }
    int32_t GetEventCursor() const { return m_EventCursor; }

    void FadeTo(float target, float length, bool stopWhenDone);
    void SetWeightNow(float weight, bool stopWhenDone);

    // Mixing transforms, by instance ID; an ID given twice keeps its first flag.
    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform* transform) const;

    // The clip's curve of each binding of the component (null where it has none; the binding's kind names the value
    // type): owned, or shared with the state a clone was made from.
    void AllocateCurveTable(size_t count);
    void ShareCurveTable(const AnimationState& source);
    void FreeCurveTable();
    void** GetCurveTable() const { return m_CurveTable; }

    // The time step (sender: the owning component, whose game object hears the events): advances to now, fires the
    // events passed and fades; true when the step stopped the state.
    bool Update(double now, Component* sender);
    // True when the step may run outside code: event callbacks, or the report of an unknown wrap mode.
    bool MayCallOut() const
    {
        return (m_Flags & kHasEvents) != 0 ||
               !(m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce || m_WrapMode == kWrapLoop ||
                 m_WrapMode == kWrapPingPong || m_WrapMode == kWrapClampForever);
    }
    bool UpdateFading(float dt);
    void PrepareFinalSample();
    void RestoreAfterFinalSample();

    // The script object standing for the state (a garbage-collector handle, 0 for none).
    uint32_t GetScriptHandle() const { return m_ScriptHandle; }
    void SetScriptHandle(uint32_t handle) { m_ScriptHandle = handle; }

    // The clip told its legacy users that it changed (clip) or is being deleted (null).
    static void OnLegacyClipChanged(AnimationClip* clip, LegacyClipUserList& users);

private:
    void UpdateWrapEnd();
    void CopyClipFacts(AnimationClip& clip);
    void MarkCursorForRefind()
    {
        m_Flags &= ~kNoEventLeft;
        m_Flags |= kRefindCursor;
    }
    void SetCursorState(uint32_t state) { m_Flags = (m_Flags & ~kCursorMask) | state; }
    uint32_t CursorState() const { return m_Flags & kCursorMask; }
    bool FireEventsUpTo(float to, bool forward, Component* sender, double cycleStart, double cycleBase, bool mirrored);
    int32_t EventCount() const;
    float EventTime(int32_t index) const;
    void DeliverEvent(int32_t index, Component* sender);
    void CursorToFirstEvent(bool skipAtStart);
    void CursorToLastEvent(bool skipAtStop);
    bool StepEvents(double oldWrapped, double newTime, double delta, float& candidate, Component* sender);

    // What a frame's step of a playing state reads comes first, so it takes one cache line.
    uint32_t m_Flags = kRefindCursor;
    int32_t m_WrapMode = 0;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastUpdateTime = 0.0;
    float m_EffectiveSpeed = 1.0f;
    int32_t m_DirtyMask = kDirtyBindings | kDirtyOrder;
    std::pair<float, float> m_Range{0.0f, 0.0f};
    AnimationClip* m_Clip = nullptr;
    float m_Speed = 1.0f;
    float m_FadeSpeed = 0.0f;
    float m_TargetWeight = 0.0f;
    float m_WrapEnd = 0.0f;
    float m_FadeLength = 0.0f;
    int32_t m_Layer = 0;
    int32_t m_EventCursor = -1;
    int32_t m_BlendMode = 0;
    float m_StopTime = 0.0f;
    float m_SavedWeight = 0.0f;
    uint32_t m_ScriptHandle = 0;
    void** m_CurveTable = nullptr;
    LegacyClipUser m_ClipLink{this};
    EngineString m_Name;
    EngineString m_ParentName;
    std::map<int32_t, bool, std::less<int32_t>, stl_allocator<std::pair<const int32_t, bool>, kMemAnimation>>
        m_MixingTransforms;
};
