// A clip's curve sets come from game data: read the six sets of curve records from the bytes in both byte orders
// and through their stored layout, then hand them to a clip and evaluate, measure and fix them up as the engine
// does with a loaded clip. The same bytes are also read as compressed rotation curves, which are validated and
// decompressed into the clip's rotation curves; as a binding constant, counted and turned into a value table from
// which the bindings are rebuilt; and as a muscle clip, validated as a clip reader does and, when accepted, sampled
// over its range. Last, the bytes are read as a whole clip object in both byte orders, through its current layout
// and through older ones, and each loaded clip is measured, its stored events fired as an Animator fires them (the
// ranges a clip node collects over times taken from the stored range, length and event times, with and without a
// transition), and written back.
#include "FuzzSupport.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimationEventFiring.h"
#include "Runtime/Animation/Assets/CompressedRotationCurves.h"
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Objects/Transform.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>

namespace {
// The curve part of a stored clip, in the clip's field order.
struct StoredCurveSets
{
    QuaternionCurves rotations;
    Vector3Curves eulers;
    Vector3Curves positions;
    Vector3Curves scales;
    FloatCurves floats;
    PPtrCurves references;
    float sampleRate = 60.0f;

    static const char* GetTypeString() { return "AnimationClip"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rotations, "m_RotationCurves");
        transfer.Transfer(eulers, "m_EulerCurves");
        transfer.Transfer(positions, "m_PositionCurves");
        transfer.Transfer(scales, "m_ScaleCurves");
        transfer.Transfer(floats, "m_FloatCurves");
        transfer.Transfer(references, "m_PPtrCurves");
        transfer.Transfer(sampleRate, "m_SampleRate");
    }
};

template <typename Set> float EvaluateSet(Set& set, float start, float stop)
{
    float sink = 0.0f;
    const float inf = std::numeric_limits<float>::infinity();
    for (auto& record : set) {
        for (float t : {start, stop, 0.5f * (start + stop), start - 1.0f, stop + 1.0f, -inf, inf}) {
            const auto value = record.curve.EvaluateClamped(t);
            if constexpr (std::is_same_v<decltype(value), const float>)
                sink += value + record.curve.Evaluate(t);
            else
                sink += value[0];
        }
    }
    return sink;
}

void Exercise(AnimationClip& clip, StoredCurveSets& sets)
{
    clip.GetRotationCurves().swap(sets.rotations);
    clip.GetEulerCurves().swap(sets.eulers);
    clip.GetPositionCurves().swap(sets.positions);
    clip.GetScaleCurves().swap(sets.scales);
    clip.GetFloatCurves().swap(sets.floats);
    clip.GetPPtrCurves().swap(sets.references);
    // Refused rates log a line; only those that may be taken are tried, to keep runs quiet.
    if (sets.sampleRate > 0.0f)
        clip.SetSampleRate(sets.sampleRate);
    if (!clip.IsHumanMotion())
        AnimationClip::RenameRootMotionCurves(clip.GetFloatCurves());
    clip.ClipWasModified();
    const auto [start, stop] = clip.GetRange();
    float sink = clip.GetLength() + clip.GetApparentSpeed();
    sink += EvaluateSet(clip.GetRotationCurves(), start, stop);
    sink += EvaluateSet(clip.GetEulerCurves(), start, stop);
    sink += EvaluateSet(clip.GetPositionCurves(), start, stop);
    sink += EvaluateSet(clip.GetScaleCurves(), start, stop);
    sink += EvaluateSet(clip.GetFloatCurves(), start, stop);
    clip.EnsureQuaternionContinuity();
    sink += EvaluateSet(clip.GetRotationCurves(), start, stop);
    if (!clip.GetFloatCurves().empty())
        sink += static_cast<float>(FindCurveByPath(clip.GetFloatCurves(), clip.GetFloatCurves().back().path)->classID);
    volatile float keep = sink;
    (void)keep;
    clip.ClearCurves();
}

// Only curves that pass validation are decompressed: refusals log a line, which would flood the runs.
void DecompressInto(const CompressedRotationCurves& compressed, QuaternionCurves& rotations)
{
    for (const CompressedAnimationCurve& curve : compressed) {
        if (curve.FindFault() != nullptr)
            continue;
        QuaternionCurve decoded;
        if (DecompressRotationCurve(curve, decoded))
            rotations.push_back(std::move(decoded));
    }
}

// The read bindings as a value table: path as the entry's ID, attribute picking a value type (transform groups
// among them), so the rebuild meets groups of any length at any place.
void ExerciseBindings(AnimationClip& clip, AnimationClipBindingConstant& constant)
{
    static const uint32_t kTypes[] = {ComputeStringCRC32("PositionX"), ComputeStringCRC32("QuaternionX"),
                                      ComputeStringCRC32("ScaleX"), ComputeStringCRC32("Float")};
    const dynamic_array<GenericBinding>& read = constant.genericBindings;
    CountingBlobAllocator allocator;
    clipsetfixtures::SetClip muscle(allocator, 0, 0, {1.0f}, {});
    animation::ValueArrayConstant* table = NewBlobElements<animation::ValueArrayConstant>(allocator, 1);
    if (muscle.clip && muscle.muscle && table) {
        animation::ValueConstant* entries =
            read.empty() ? nullptr : NewBlobElements<animation::ValueConstant>(allocator, read.size());
        if (entries || read.empty()) {
            for (size_t index = 0; index < read.size(); ++index) {
                entries[index].m_ID = read[index].path;
                entries[index].m_TypeID = kTypes[read[index].attribute % std::size(kTypes)];
            }
            table->m_Count = static_cast<uint32_t>(read.size());
            if (entries)
                table->m_ValueArray.Set(entries);
            muscle.clip->m_Binding.Set(table);
            dynamic_array<GenericBinding> rebuilt;
            if (AppendBindingsFromMuscleClip(muscle.muscle, rebuilt)) {
                AnimationClipStats stats = ComputeClipCurveStats(muscle.muscle, 1, rebuilt);
                stats.Add(ComputeClipCurveStats(muscle.muscle, 1, read));
                volatile int32_t keep = stats.totalCurves;
                (void)keep;
            }
        }
    }
    clip.GetBindingConstant().genericBindings.swap(constant.genericBindings);
    clip.GetBindingConstant().pptrCurveMapping.swap(constant.pptrCurveMapping);
    volatile int32_t keep = clip.GetCurveStatistics().size + (clip.IsHumanMotion() ? 1 : 0);
    (void)keep;
    clip.ClipWasModified();
}

// A stored muscle clip read into the allocator's blocks; sampled forward, backward and outside its range when the
// validation keeps it.
void ExerciseMuscleClip(const dynamic_array<uint8_t>& bytes, BlobReader kind)
{
    CountingBlobAllocator allocator;
    animation::ClipMuscleConstant* constant = NewBlobElements<animation::ClipMuscleConstant>(allocator, 1);
    if (!constant)
        return;
    ReadBlobRecord(bytes, kind, *constant, &allocator);
    if (!animation::ValidateStoredClipMuscleConstant(*constant))
        return;
    const animation::Clip& clip = *constant->m_Clip;
    animation::ClipMemory* memory =
        animation::CreateClipMemory(clip, uint32_t(animation::ClipCurveCountOf(clip)), allocator);
    animation::ClipOutput* output = animation::CreateClipOutput(clip, allocator);
    if (!memory || !output)
        return;
    const float start = constant->m_StartTime;
    const float stop = constant->m_StopTime;
    const float inf = std::numeric_limits<float>::infinity();
    float sink = 0.0f;
    for (float t : {start, 0.25f * (3.0f * start + stop), 0.5f * (start + stop), stop, start, stop + 1.0f, start - 1.0f,
                    inf, -inf}) {
        animation::SampleClipValues(clip, t, *memory, *output);
        if (output->m_Count > 0)
            sink += output->m_Values[0] + output->m_Values[output->m_Count - 1];
        sink += animation::SampleClipCurve(clip, t, *memory, output->m_Count / 2);
    }
    volatile float keep = sink;
    (void)keep;
}
// The stored events fired over steps between times the data gives: straight, and through the ranges a clip node
// collects (each division by the clip's length and each transition figure taken from stored values). The playing
// component has no game object, so delivery stops there; the walks over the events run in full.
void FireStoredEvents(AnimationClip& clip)
{
    const AnimationEvents& events = clip.GetEvents();
    if (events.empty())
        return;
    static Component* playing =
        static_cast<Component*>(ProduceObject(Transform::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!playing)
        return;
    const auto [start, stop] = clip.GetRange();
    const float length = clip.GetLength();
    const float times[] = {start,
                           stop,
                           events.front().time,
                           events.back().time,
                           -length,
                           2.0f * length,
                           std::numeric_limits<float>::quiet_NaN()};
    animation::StateMachineMemory transition;
    transition.m_TransitionStartTime = events.front().time;
    transition.m_TransitionDuration = events.back().time;
    BlobRegionAllocator allocator;
    AnimationClipPlayable* node = NewAnimationPlayable<AnimationClipPlayable>(allocator, &clip);
    if (!node)
        return;
    AnimationEventList ranges(kMemTempAlloc);
    for (float from : times)
        for (float to : times) {
            for (bool reverse : {false, true})
                FireEvents(events, from, to, *playing, nullptr, nullptr, reverse);
            for (int32_t flags : {kClipEventDefault, kClipEventFirstUpdate, kClipEventTransitionRange}) {
                node->m_StartState = kClipRunning;
                node->SetTime(from);
                node->SetTime(to);
                node->SetEventFlags(flags);
                node->m_DirectionFactor = flags == kClipEventDefault ? -1.0f : 1.0f;
                transition.m_FixedTransition = flags == kClipEventFirstUpdate;
                node->m_TransitionRecord = &transition;
                ranges.clear();
                node->CollectAnimationEvents(1.0f, ranges);
                for (AnimationEventFiring& range : ranges)
                    FireEvents(events, range.fromTime, range.toTime, *playing, &range.stateInfo, &range.clipInfo,
                               std::signbit(range.speed));
            }
        }
    ReleaseResourcesOnTree(node);
    node->DestroyWithAllocator(allocator);
}

// What a loaded clip offers: its range and length, the muscle clip the Animator would play, and its stored form,
// which must read back.
void ExerciseLoadedClip(AnimationClip& clip)
{
    const auto [start, stop] = clip.GetRange();
    float sink = start + stop + clip.GetLength() + clip.GetApparentSpeed() + clip.GetAverageDuration();
    if (const animation::ClipMuscleConstant* muscle = clip.GetMuscleClip())
        sink += muscle->m_StopTime + (animation::ValidateStoredClipMuscleConstant(*muscle) ? 0.0f : 1.0f);
    sink += clip.IsHumanMotion() ? 1.0f : 0.0f;
    sink += float(clip.GetCurveStatistics().totalCurves);
    for (const AnimationEvent& event : clip.GetEvents())
        sink += event.time;
    volatile float keep = sink;
    (void)keep;
    FireStoredEvents(clip);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    if (!WriteObjectToBuffer(clip, written))
        __builtin_trap();
    AnimationClip* copy = static_cast<AnimationClip*>(
        ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!copy)
        return;
    // What this player wrote it reads back in full.
    if (!ReadObjectFromBuffer(*copy, written) || copy->GetRotationCurves().size() != clip.GetRotationCurves().size() ||
        copy->GetEvents().size() != clip.GetEvents().size())
        __builtin_trap();
    DeleteObject(copy);
}

// The clip's current layout, with the root and the muscle clip set to the versions given.
TypeTree ClipLayout(int16_t clipVersion, int16_t muscleVersion)
{
    TypeTree tree;
    AnimationClip* layout = static_cast<AnimationClip*>(
        ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!layout)
        return tree;
    GenerateTypeTree(*layout, tree);
    DeleteObject(layout);
    tree.Nodes()[0].m_Version = clipVersion;
    const TypeTreeIterator muscle = TypeTreeIterator(&tree, 0).FindChildByPath("m_MuscleClip");
    if (!muscle.IsNull())
        tree.Nodes()[muscle.Index()].m_Version = muscleVersion;
    return tree;
}

void ReadWholeClips(const uint8_t* data, size_t size)
{
    ReadObjectInBothByteOrders<AnimationClip>(
        AnimationClip::kClassID, data, size, &ExerciseLoadedClip,
        [](AnimationClip& clip, const dynamic_array<uint8_t>& buffer) {
            static const TypeTree kLayouts[] = {ClipLayout(AnimationClip::kLayoutVersion, 2), ClipLayout(5, 2),
                                                ClipLayout(4, 1)};
            for (const TypeTree& layout : kLayouts) {
                ReadObjectWithTypeTree(clip, layout, buffer);
                ExerciseLoadedClip(clip);
            }
            ReadObjectFromBuffer(clip, buffer, AnimationClip::kLeaveOutCompressedCurves);
            ExerciseLoadedClip(clip);
        });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(&RegisterAnimationClasses);
    static const bool tablesBuilt = [] {
        human::InitializeMuscleCurveTables();
        return true;
    }();
    (void)tablesBuilt;

    AnimationClip* clip = static_cast<AnimationClip*>(
        ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!clip)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    for (BlobReader kind : kBlobReaders) {
        StoredCurveSets sets;
        ReadBlobRecord(bytes, kind, sets, nullptr);
        Exercise(*clip, sets);

        CompressedRotationCurves compressed;
        ReadBlobRecord(bytes, kind, compressed, nullptr);
        StoredCurveSets decoded;
        DecompressInto(compressed, decoded.rotations);
        Exercise(*clip, decoded);

        AnimationClipBindingConstant bindings;
        ReadBlobRecord(bytes, kind, bindings, nullptr);
        ExerciseBindings(*clip, bindings);
    }
    ExerciseMuscleClip(bytes, BlobReader::kNative);
    ExerciseMuscleClip(bytes, BlobReader::kSwapped);
    DeleteObject(clip);
    ReadWholeClips(data, size);
    return 0;
}
