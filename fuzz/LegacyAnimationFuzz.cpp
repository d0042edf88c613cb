// A legacy Animation comes from game data: read the bytes as a whole component in both byte orders and through its
// own layout stamped with every stored version. Its culling type is then 0 or 1, and what it writes reads back to
// the same fields. A copy then plays clips on a game object with events and fuzzed fades, speeds, weights and
// times, through the queue and the synced layers: every division by a stored or script value stays guarded. The
// clips' fuzzed rotation, Euler, position and property keys are posed on a small hierarchy with additive states and
// mixing transforms, reaching the divisions by the total weight and by a rotation's length.
#include "FuzzSupport.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Reads floats from the input in turn (0 once it runs out).
struct FuzzFloats
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    float Next()
    {
        float value = 0.0f;
        if (at + sizeof(float) <= size) {
            std::memcpy(&value, data + at, sizeof(float));
            at += sizeof(float);
        }
        return value;
    }
    int32_t NextInt()
    {
        float value = Next();
        int32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
};

const uint8_t* g_Data = nullptr;
size_t g_Size = 0;

AnimationClip* MakeClip(const char* name, FuzzFloats& floats, int32_t wrapMode)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetWrapMode(wrapMode);
    Vector3Curve curve;
    curve.curve.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    curve.curve.AddKey(Keyframe<Vector3f>(1.0f, Vector3f(1, 0, 0)));
    clip->GetPositionCurves().push_back(curve);
    // Fuzzed keys on the child, on a path that names nothing and on properties of the root.
    for (const char* path : {"Arm", "Missing"}) {
        QuaternionCurve rotation;
        rotation.path = path;
        Vector3Curve vector;
        vector.path = path;
        for (float time : {0.0f, 0.5f}) {
            rotation.curve.AddKey(
                Keyframe<Quaternionf>(time, Quaternionf(floats.Next(), floats.Next(), floats.Next(), floats.Next())));
            vector.curve.AddKey(Keyframe<Vector3f>(time, Vector3f(floats.Next(), floats.Next(), floats.Next())));
        }
        clip->GetRotationCurves().push_back(rotation);
        clip->GetEulerCurves().push_back(vector);
        clip->GetScaleCurves().push_back(vector);
    }
    FloatCurve flag;
    flag.classID = Animation::kClassID;
    flag.attribute = "m_PlayAutomatically";
    flag.curve.AddKey(Keyframe<float>(0.0f, floats.Next()));
    clip->GetFloatCurves().push_back(flag);
    FloatCurve scale;
    scale.path = "Arm";
    scale.classID = Transform::kClassID;
    scale.attribute = "m_LocalScale.z";
    scale.curve.AddKey(Keyframe<float>(0.0f, floats.Next()));
    clip->GetFloatCurves().push_back(scale);
    std::vector<AnimationEvent> events(3);
    // Event times are the clip's to keep ordered; here they only need to be numbers.
    for (AnimationEvent& event : events) {
        const float time = floats.Next();
        event.time = time == time ? time : 0.0f;
    }
    clip->SetEvents(events);
    return clip;
}

void Play(Animation& animation, FuzzFloats& floats)
{
    AnimationClip* swing = MakeClip("Swing", floats, floats.NextInt() & 15);
    AnimationClip* dip = MakeClip("Dip", floats, floats.NextInt() & 15);
    animation.m_Animations.push_back(PPtr<AnimationClip>(swing));
    animation.m_Animations.push_back(PPtr<AnimationClip>(dip));
    GameObject* root =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Transform* transform =
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    root->Reset();
    transform->Reset();
    root->AddComponentInternal(transform);
    root->AddComponentInternal(&animation);
    GameObject* arm =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Transform* armTransform =
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    arm->Reset();
    armTransform->Reset();
    arm->SetName("Arm");
    arm->AddComponentInternal(armTransform);
    armTransform->SetParent(transform, 0);
    root->SetActive(true);
    animation.AwakeAfterLoad(1);
    animation.SyncLayer(floats.NextInt() & 1);
    animation.CrossFade("Swing", floats.Next(), floats.NextInt());
    animation.Blend("Dip", floats.Next(), floats.Next());
    animation.CrossFadeQueued("Dip", floats.Next(), floats.NextInt() & 1, floats.NextInt());
    animation.PlayQueued("Swing", 0, 0);
    for (AnimationState* state : animation.GetStates()) {
        state->SetSpeed(floats.Next());
        state->SetWeight(floats.Next());
        state->SetLayer(floats.NextInt() & 1);
        const int32_t bits = floats.NextInt();
        state->SetBlendMode(bits & 1);
        if (bits & 2)
            state->AddMixingTransform(bits & 4 ? *transform : *armTransform, (bits & 8) != 0);
    }
    animation.SampleNow();
    double time = 0.0;
    for (int step = 0; step < 8; ++step) {
        const float dt = floats.Next();
        time += (dt == dt && dt > -1e6f && dt < 1e6f) ? dt : 0.1f;
        animation.Advance(time);
    }
    animation.Stop("Swing");
    animation.RemoveClip(*dip);
    animation.Advance(time + 1.0);
    // A destroyed animated child: the next pose rebinds without it.
    DestroyObjectWithChecks(arm);
    animation.SampleNow();
    animation.Advance(time + 2.0);
    animation.SetCullingType(floats.NextInt() & 3);
    DestroyObjectWithChecks(root);
    DeleteObject(swing);
    DeleteObject(dip);
}

void ExerciseLoadedAnimation(Animation& animation)
{
    if (animation.m_CullingType == 2 || animation.m_CullingType == 3)
        __builtin_trap();
    Animation* copy =
        static_cast<Animation*>(ProduceObject(Animation::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!copy)
        return;
    for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        dynamic_array<uint8_t> written(kMemTempAlloc);
        if (!WriteObjectToBuffer(animation, written, flags))
            __builtin_trap();
        const bool readBack =
            flags ? ReadSwappedObjectFromBuffer(*copy, written) : ReadObjectFromBuffer(*copy, written);
        if (!readBack || copy->m_Animations.size() != animation.m_Animations.size() ||
            copy->m_WrapMode != animation.m_WrapMode || copy->m_CullingType != animation.m_CullingType)
            __builtin_trap();
    }
    FuzzFloats floats{g_Data, g_Size};
    Play(*copy, floats);
}

void ReadThroughEveryLayout(Animation& animation, const dynamic_array<uint8_t>& buffer)
{
    ReadThroughEveryStoredVersion(animation, buffer, Animation::kLayoutVersion, &ExerciseLoadedAnimation);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(&RegisterAnimationClasses);
    if (!GetLegacyTypeTreeCache())
        CreateLegacyTypeTreeCache();
    g_Data = data;
    g_Size = size;
    ReadObjectInBothByteOrders<Animation>(Animation::kClassID, data, size, &ExerciseLoadedAnimation,
                                          &ReadThroughEveryLayout);
    return 0;
}
