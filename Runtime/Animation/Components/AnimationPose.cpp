// The legacy component's pose: binding its states' curves, ordering the states, weighing them by layer, blending
// their samples, adding the additive ones and announcing the moved transforms.
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Binding/AnimatedCurveKey.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/LegacyBoundValue.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int32_t kPoseTransformClassID = 4;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kPhysicsChanged = 0x10;
// Temporaries below this many bytes live on the stack, larger ones in the thread's temporary allocator.
constexpr size_t kStackBytes = 2000;

// A scratch array of n values: on the stack when small, else "TempAlloc".
template <typename T> class Scratch
{
public:
    explicit Scratch(size_t n)
    {
        if (n * sizeof(T) >= kStackBytes) {
            m_Heap.resize_uninitialized(n);
            m_Data = m_Heap.data();
        }
    }
    T* data() { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }

private:
    T m_Stack[kStackBytes / sizeof(T)];
    dynamic_array<T> m_Heap{kMemTempAlloc};
    T* m_Data = m_Stack;
};

bool IsTransformKind(uint32_t type)
{
    const uint32_t kind = type & kLegacyCurveTypeMask;
    return kind >= kLegacyCurveLocalPosition && kind <= kLegacyCurveLocalEuler;
}

bool PlaysInPose(const AnimationState& state)
{
    return state.GetClip() && state.GetEnabled() && state.GetWeight() > AnimationState::kActiveWeight;
}

bool IsBlended(const AnimationState& state)
{
    return PlaysInPose(state) && state.GetBlendMode() == 0;
}

// A state comes first on a higher layer, then with the greater name (bytes unsigned, a proper prefix after).
bool ComesFirst(const AnimationState* a, const AnimationState* b)
{
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    const EngineString& x = a->GetName();
    const EngineString& y = b->GetName();
    const int order = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
    return order != 0 ? order > 0 : x.size() > y.size();
}

// Each contributing state's share of one binding: layers from the first state on take what the layers before
// them left, and the shares add up to 1 unless all are 0. weights[i] enters as the state's own weight (0 when it
// does not contribute) and leaves as its share.
void ComputeLayerWeights(AnimationState* const* states, size_t count, float* weights)
{
    float remaining = 1.0f;
    float total = 0.0f;
    for (size_t first = 0; first < count;) {
        if (weights[first] == 0.0f) {
            ++first;
            continue;
        }
        const int32_t layer = states[first]->GetLayer();
        float sum = 0.0f;
        size_t end = first;
        for (; end < count; ++end) {
            if (weights[end] == 0.0f)
                continue;
            if (states[end]->GetLayer() != layer)
                break;
            sum += weights[end];
        }
        const float scale = remaining / std::max(sum, 1.0f);
        remaining -= sum * remaining;
        if (!(remaining > 0.0f))
            remaining = 0.0f;
        for (size_t i = first; i < end; ++i) {
            weights[i] *= scale;
            total += weights[i];
        }
        first = end;
    }
    const bool normalizes = total > AnimationState::kActiveWeight;
    for (size_t i = 0; i < count; ++i)
        weights[i] = normalizes ? weights[i] / total : 0.0f;
}

Quaternionf EulerDegreesToQuaternion(const Vector3f& degrees)
{
    return EulerToQuaternion(degrees * kDegreesToRadians, kOrderZXY);
}

// The sample of a rotation or Euler curve as a quaternion.
Quaternionf SampleRotation(void* curve, uint32_t kind, float time)
{
    if (kind == kLegacyCurveLocalEuler)
        return EulerDegreesToQuaternion(static_cast<AnimationCurve<Vector3f>*>(curve)->EvaluateClamped(time));
    return static_cast<AnimationCurve<Quaternionf>*>(curve)->EvaluateClamped(time);
}

Quaternionf FirstRotation(void* curve, uint32_t kind)
{
    if (kind == kLegacyCurveLocalEuler)
        return EulerDegreesToQuaternion(static_cast<AnimationCurve<Vector3f>*>(curve)->GetKey(0).value);
    return static_cast<AnimationCurve<Quaternionf>*>(curve)->GetKey(0).value;
}

// Sums the weighted samples of one binding and writes them; the caller hands (curve, time, weight) per state.
class BindingBlend
{
public:
    explicit BindingBlend(const LegacyBoundCurve& binding)
        : m_Binding(binding), m_Kind(binding.type & kLegacyCurveTypeMask)
    {
    }

    void Add(void* curve, float time, float weight)
    {
        m_Contributed = true;
        switch (m_Kind) {
        case kLegacyCurveLocalRotation:
        case kLegacyCurveLocalEuler: {
            const Quaternionf sample = SampleRotation(curve, m_Kind, time);
            const float sign = Dot(m_Rotation, sample) >= 0.0f ? 1.0f : -1.0f;
            m_Rotation = m_Rotation + sample * (sign * weight);
            break;
        }
        case kLegacyCurveLocalPosition:
        case kLegacyCurveLocalScale:
            m_Vector += static_cast<AnimationCurve<Vector3f>*>(curve)->EvaluateClamped(time) * weight;
            break;
        default:
            m_Float += static_cast<AnimationCurve<float>*>(curve)->EvaluateClamped(time) * weight;
            break;
        }
    }

    bool Contributed() const { return m_Contributed; }

    // Writes the result; says whether the owner wants waking or outside code may have run.
    enum Written
    {
        kWrote,
        kWroteProperty,
        kRanOutsideCode,
    };
    Written Write() const
    {
        switch (m_Kind) {
        case kLegacyCurveLocalRotation:
        case kLegacyCurveLocalEuler:
            *static_cast<Quaternionf*>(m_Binding.target.address) = NormalizedRotationOrIdentity(m_Rotation);
            return kWrote;
        case kLegacyCurveLocalPosition:
            *static_cast<Vector3f*>(m_Binding.target.address) = m_Vector;
            return kWrote;
        case kLegacyCurveLocalScale:
            *static_cast<Vector3f*>(m_Binding.target.address) = m_Vector;
            static_cast<Transform*>(m_Binding.targetObject)->UpdateScaleKind();
            return kWrote;
        case kLegacyCurveActive:
            // Activation runs the scripts of the object.
            SetBoundValue(m_Binding, m_Float);
            return kRanOutsideCode;
        case kLegacyCurveFloat:
        case kLegacyCurveBool:
        case kLegacyCurveGeneric:
            return SetBoundValue(m_Binding, m_Float) ? kWroteProperty : kWrote;
        default:
            SetBoundValue(m_Binding, m_Float);
            return kWrote;
        }
    }

private:
    const LegacyBoundCurve& m_Binding;
    uint32_t m_Kind;
    Quaternionf m_Rotation{0.0f, 0.0f, 0.0f, 0.0f};
    Vector3f m_Vector{0.0f, 0.0f, 0.0f};
    float m_Float = 0.0f;
    bool m_Contributed = false;
};

// One awake per run of consecutive written properties of one owner. Awakes may run scripts that destroy
// objects, so the owner is held by instance ID; true when an awake ran.
class PendingAwake
{
public:
    bool Written(const LegacyBoundCurve& binding)
    {
        const bool ran = binding.instanceID != m_Pending && Flush();
        m_Pending = binding.instanceID;
        return ran;
    }
    bool Flush()
    {
        if (m_Pending == 0)
            return false;
        const int32_t id = m_Pending;
        m_Pending = 0;
        if (Object* target = FindObjectInInstanceIDMap(id))
            target->AwakeAfterLoad(0);
        return true;
    }

private:
    int32_t m_Pending = 0;
};

// Hands a written property to the awakes; false when outside code ran.
bool Written(BindingBlend::Written written, const LegacyBoundCurve& bound, PendingAwake& awake)
{
    switch (written) {
    case BindingBlend::kWroteProperty:
        return !awake.Written(bound);
    case BindingBlend::kRanOutsideCode:
        awake.Flush();
        return false;
    default:
        return true;
    }
}

// The key of a clip curve; its hash is computed once and kept in the curve's record.
template <typename Record>
AnimatedCurveKey CurveKey(Record& record, int32_t classID, const char* attribute, Object* script)
{
    AnimatedCurveKey key;
    key.path = record.path;
    key.classID = classID;
    key.attribute = attribute;
    key.script = script;
    if (record.cache <= 1)
        record.cache = HashAnimatedCurveKey(key);
    key.hash = record.cache;
    return key;
}

// Visits every curve of the clip with its key, in the order rotation, Euler, position, scale, float.
template <typename Visit> void ForEachClipCurve(AnimationClip& clip, Visit visit)
{
    for (QuaternionCurve& record : clip.GetRotationCurves())
        visit(CurveKey(record, kPoseTransformClassID, "m_LocalRotation", nullptr), record.curve.GetKeyCount(),
              static_cast<void*>(&record.curve));
    for (Vector3Curve& record : clip.GetEulerCurves())
        visit(CurveKey(record, kPoseTransformClassID, "m_LocalEuler", nullptr), record.curve.GetKeyCount(),
              static_cast<void*>(&record.curve));
    for (Vector3Curve& record : clip.GetPositionCurves())
        visit(CurveKey(record, kPoseTransformClassID, "m_LocalPosition", nullptr), record.curve.GetKeyCount(),
              static_cast<void*>(&record.curve));
    for (Vector3Curve& record : clip.GetScaleCurves())
        visit(CurveKey(record, kPoseTransformClassID, "m_LocalScale", nullptr), record.curve.GetKeyCount(),
              static_cast<void*>(&record.curve));
    for (FloatCurve& record : clip.GetFloatCurves())
        visit(CurveKey(record, record.classID, record.attribute.c_str(), record.script.Resolve()),
              record.curve.GetKeyCount(), static_cast<void*>(&record.curve));
}
} // namespace

void Animation::ApplyPose()
{
    // The callers (the step and SampleNow) have moved the states' dirty bits into the component's just before.
    CheckBoundTargets();
    if (m_DirtyMask & AnimationState::kDirtyBindings)
        Rebind();
    if (m_DirtyMask & AnimationState::kDirtyOrder) {
        SortStates();
        m_DirtyMask &= ~AnimationState::kDirtyOrder;
        m_ActiveCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    // Activation and awakes run scripts, which may destroy this component or the animated objects.
    bool destroyed = false;
    bool* outerFlag = m_DestroyedFlag;
    m_DestroyedFlag = &destroyed;
    bool go = true;
    if (!RefreshActiveStates())
        go = BlendPerBinding();
    else if (m_ActiveCount != 0)
        go = BlendActive();
    if (destroyed) {
        if (outerFlag)
            *outerFlag = true;
        return;
    }
    m_DestroyedFlag = outerFlag;
    if (!go)
        return;
    ApplyAdditive();
    NotifyAnimatedTransforms();
}

bool Animation::OutsideCodeStopsPose(const bool* destroyed)
{
    return *destroyed || !CheckBoundTargets();
}

void Animation::SampleNow()
{
    if (m_States.empty())
        return;
    bool playing = false;
    for (AnimationState* state : m_States) {
        playing = playing || PlaysInPose(*state);
        m_DirtyMask |= state->TakeDirtyMask();
    }
    if (playing)
        ApplyPose();
}

void Animation::SortStates()
{
    std::sort(m_States.begin(), m_States.end(), &ComesFirst);
    m_FirstState = m_States.empty() ? nullptr : m_States.front();
}

void Animation::Rebind()
{
    AnimatedCurveKeySet keys;
    CreateAnimatedCurveKeySet(keys);
    Transform* root = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (root)
        for (AnimationState* state : m_States)
            if (AnimationClip* clip = state->GetClip())
                ForEachClipCurve(
                    *clip, [&keys](const AnimatedCurveKey& key, int, void*) { InsertAnimatedCurveKey(keys, key); });
    m_BoundCurves.clear();
    m_AnimatedTransforms.clear();
    m_ChangeMask = 0;
    // Slot of each key to its record after the unbound ones are dropped (-1: none).
    dynamic_array<int32_t> renumbered(kMemTempAlloc);
    if (root && !keys.empty()) {
        BindAnimatedCurves(keys, *root, m_BoundCurves, m_AnimatedTransforms, m_ChangeMask);
        renumbered.resize_uninitialized(m_BoundCurves.size());
        size_t kept = 0;
        for (size_t slot = 0; slot < m_BoundCurves.size(); ++slot) {
            const bool bound = (m_BoundCurves[slot].type & kLegacyCurveTypeMask) != kLegacyCurveUnbound;
            renumbered[slot] = bound ? static_cast<int32_t>(kept) : -1;
            if (bound)
                m_BoundCurves[kept++] = m_BoundCurves[slot];
        }
        m_BoundCurves.resize_uninitialized(kept);
    }
    m_StateMasks.resize_initialized(m_BoundCurves.size(), 0u);
    for (AnimationState* state : m_States) {
        state->FreeCurveTable();
        state->AllocateCurveTable(keys.size());
        AnimationClip* clip = state->GetClip();
        if (!clip || m_BoundCurves.empty())
            continue;
        void** table = state->GetCurveTable();
        ForEachClipCurve(*clip, [&](const AnimatedCurveKey& key, int keyCount, void* curve) {
            if (keyCount < 1)
                return;
            const int32_t slot = FindAnimatedCurveKey(keys, key);
            if (slot < 0 || static_cast<size_t>(slot) >= renumbered.size() || renumbered[static_cast<size_t>(slot)] < 0)
                return;
            const size_t index = static_cast<size_t>(renumbered[static_cast<size_t>(slot)]);
            const LegacyBoundCurve& binding = m_BoundCurves[index];
            if (!IsTransformKind(binding.type) ||
                state->ShouldMixTransform(static_cast<Transform*>(binding.targetObject)))
                table[index] = curve;
        });
    }
    m_DirtyMask &= ~AnimationState::kDirtyBindings;
    m_ActiveCount = 0;
}

bool Animation::RefreshActiveStates()
{
    int32_t count = 0;
    bool changed = false;
    size_t next = 0;
    for (; next < m_States.size() && count < kMaxActiveStates; ++next) {
        AnimationState* state = m_States[next];
        if (!IsBlended(*state))
            continue;
        changed = changed || m_ActiveStates[count] != state;
        m_ActiveStates[count++] = state;
    }
    for (; next < m_States.size(); ++next)
        if (IsBlended(*m_States[next])) {
            // The slots now hold states the masks were not built for.
            m_ActiveCount = 0;
            return false;
        }
    if (!changed && count == m_ActiveCount)
        return true;
    m_ActiveCount = count;
    for (size_t binding = 0; binding < m_BoundCurves.size(); ++binding) {
        uint32_t mask = 0;
        for (int32_t i = 0; i < count; ++i)
            if (m_ActiveStates[i]->GetCurveTable()[binding])
                mask |= 1u << i;
        m_StateMasks[binding] = mask;
    }
    return true;
}

bool Animation::BlendActive()
{
    const bool notDestroyed = false;
    const bool* destroyed = m_DestroyedFlag ? m_DestroyedFlag : &notDestroyed;
    float weights[kMaxActiveStates];
    uint32_t weighedMask = 0;
    bool weighed = false;
    PendingAwake awake;
    for (size_t binding = 0; binding < m_BoundCurves.size(); ++binding) {
        const uint32_t mask = m_StateMasks[binding];
        if (mask == 0)
            continue;
        if (!weighed || mask != weighedMask) {
            for (int32_t i = 0; i < m_ActiveCount; ++i)
                weights[i] = (mask >> i) & 1u ? m_ActiveStates[i]->GetWeight() : 0.0f;
            ComputeLayerWeights(m_ActiveStates, static_cast<size_t>(m_ActiveCount), weights);
            weighed = true;
            weighedMask = mask;
        }
        const LegacyBoundCurve& bound = m_BoundCurves[binding];
        BindingBlend blend(bound);
        for (int32_t i = 0; i < m_ActiveCount; ++i)
            if ((mask >> i) & 1u)
                blend.Add(m_ActiveStates[i]->GetCurveTable()[binding], m_ActiveStates[i]->GetWrappedTime(), weights[i]);
        if (!Written(blend.Write(), bound, awake) && OutsideCodeStopsPose(destroyed))
            return false;
    }
    return !(awake.Flush() && OutsideCodeStopsPose(destroyed));
}

bool Animation::BlendPerBinding()
{
    const bool notDestroyed = false;
    const bool* destroyed = m_DestroyedFlag ? m_DestroyedFlag : &notDestroyed;
    const size_t count = m_States.size();
    Scratch<float> weights(count);
    PendingAwake awake;
    for (size_t binding = 0; binding < m_BoundCurves.size(); ++binding) {
        for (size_t i = 0; i < count; ++i) {
            const AnimationState& state = *m_States[i];
            weights[i] = IsBlended(state) && state.GetCurveTable()[binding] ? state.GetWeight() : 0.0f;
        }
        ComputeLayerWeights(m_States.data(), count, weights.data());
        const LegacyBoundCurve& bound = m_BoundCurves[binding];
        BindingBlend blend(bound);
        for (size_t i = 0; i < count; ++i)
            if (weights[i] > AnimationState::kActiveWeight)
                blend.Add(m_States[i]->GetCurveTable()[binding], m_States[i]->GetWrappedTime(), weights[i]);
        if (blend.Contributed() && !Written(blend.Write(), bound, awake) && OutsideCodeStopsPose(destroyed))
            return false;
    }
    return !(awake.Flush() && OutsideCodeStopsPose(destroyed));
}

void Animation::ApplyAdditive()
{
    const auto isAdditive = [](const AnimationState* state) {
        return PlaysInPose(*state) && state->GetBlendMode() == 1;
    };
    if (std::none_of(m_States.begin(), m_States.end(), isAdditive))
        return;
    Scratch<AnimationState*> additive(m_States.size());
    size_t count = 0;
    for (AnimationState* state : m_States)
        if (isAdditive(state))
            additive[count++] = state;
    for (size_t binding = 0; binding < m_BoundCurves.size(); ++binding) {
        const LegacyBoundCurve& bound = m_BoundCurves[binding];
        const uint32_t kind = bound.type & kLegacyCurveTypeMask;
        if (!IsTransformKind(kind))
            continue;
        if (kind == kLegacyCurveLocalPosition || kind == kLegacyCurveLocalScale) {
            Vector3f& value = *static_cast<Vector3f*>(bound.target.address);
            bool contributed = false;
            for (size_t i = 0; i < count; ++i) {
                auto* curve = static_cast<AnimationCurve<Vector3f>*>(additive[i]->GetCurveTable()[binding]);
                if (!curve)
                    continue;
                const float w = std::clamp(additive[i]->GetWeight(), 0.0f, 1.0f);
                value += (curve->EvaluateClamped(additive[i]->GetWrappedTime()) - curve->GetKey(0).value) * w;
                contributed = true;
            }
            if (contributed && kind == kLegacyCurveLocalScale)
                static_cast<Transform*>(bound.targetObject)->UpdateScaleKind();
            continue;
        }
        Quaternionf& target = *static_cast<Quaternionf*>(bound.target.address);
        Quaternionf rotation = target;
        bool contributed = false;
        for (size_t i = 0; i < count; ++i) {
            void* curve = additive[i]->GetCurveTable()[binding];
            if (!curve)
                continue;
            const float w = std::clamp(additive[i]->GetWeight(), 0.0f, 1.0f);
            Quaternionf delta =
                Conjugate(FirstRotation(curve, kind)) * SampleRotation(curve, kind, additive[i]->GetWrappedTime());
            if (delta.w < 0.0f)
                delta = -delta;
            const Quaternionf scaled(delta.x * w, delta.y * w, delta.z * w, (delta.w - 1.0f) * w + 1.0f);
            rotation = rotation * NormalizedRotationOrIdentity(scaled);
            contributed = true;
        }
        if (contributed)
            target = NormalizedRotationOrIdentity(rotation);
    }
}

void Animation::NotifyAnimatedTransforms()
{
    const int bits = m_ChangeMask | (m_AnimatePhysics ? kPhysicsChanged : 0);
    for (Transform* transform : m_AnimatedTransforms)
        transform->SendTransformChanged(bits);
}

bool Animation::CheckBoundTargets()
{
    for (const LegacyBoundCurve& bound : m_BoundCurves) {
        if (FindObjectInInstanceIDMap(bound.instanceID) == bound.targetObject)
            continue;
        m_BoundCurves.clear();
        m_StateMasks.clear();
        m_AnimatedTransforms.clear();
        m_DirtyMask |= AnimationState::kDirtyBindings;
        return false;
    }
    return true;
}
