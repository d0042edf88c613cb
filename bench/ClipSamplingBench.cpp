// One frame of clip sampling: 1,000 curves keyed 30 times per second over 2 s, played looping at 60 frames per
// second. Streamed: ComputeClipTime and SampleClipValues on the curves as a streamed clip, against the same curves
// as AnimationCurves evaluated one by one through their caches. Dense: the curves as dense rows, against a plain
// lerp loop over the same rows. Skeleton pose: a 100-bone skeleton driven by a clip of 100 x (position 3 + rotation
// 4 + scale 3) streamed curves bound through the clip set's maps, 1,000 evaluations at advancing times (clip time,
// sampling, the local pose from the maps, PoseToGlobal), against the same curves as AnimationCurves composed with the
// scalar quaternion and vector math. Prints the ratios (engine time / peer time) with the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace animation;

namespace {
const int kCurveCount = 1000;
const float kLength = 2.0f;
const float kKeyRate = 30.0f;
const float kFrameRate = 60.0f;
const int kFramesPerLoop = int(kLength * kFrameRate);

struct ClipData
{
    std::vector<AnimationCurve<float>> curves;
    BlobRegionAllocator allocator;
    Clip* streamed = nullptr;
    Clip* dense = nullptr;

    ClipData() : curves(kCurveCount)
    {
        XorShiftRandom random(11);
        const int keyCount = int(kLength * kKeyRate) + 1;
        for (AnimationCurve<float>& curve : curves) {
            std::vector<Keyframe<float>> keys;
            for (int k = 0; k < keyCount; ++k) {
                Keyframe<float> key(float(k) / kKeyRate, random.RangeFloat(-1.0f, 1.0f));
                key.inSlope = key.outSlope = random.RangeFloat(-3.0f, 3.0f);
                keys.push_back(key);
            }
            curve.AssignKeys(keys.data(), keys.data() + keys.size());
        }
        streamed = Build(ClipCurveForm::kStreamed);
        dense = Build(ClipCurveForm::kDense);
        if (!streamed || !dense) {
            std::fprintf(stderr, "the clips could not be built\n");
            std::exit(1);
        }
    }

    Clip* Build(ClipCurveForm form)
    {
        std::vector<ClipCurveSource> sources;
        for (AnimationCurve<float>& curve : curves)
            sources.push_back(ClipCurveSource{&curve, form});
        return BuildClip(sources.data(), sources.size(), ClipBuildSettings{0.0f, kLength, kKeyRate}, allocator);
    }
};

ClipData& Data()
{
    static ClipData data;
    return data;
}

float NormalizedTimeOfFrame(int frame)
{
    return float(frame) / float(kFramesPerLoop);
}

void FinishFrames(benchmark::State& state, const float* values)
{
    benchmark::DoNotOptimize(values);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCurveCount);
}

// The time of frame f on each side: the engine's clip time, and the yardsticks' own loop over the length.
float EngineTimeOfFrame(int frame)
{
    float normalized = 0.0f;
    float cycles = 0.0f;
    return ComputeClipTime(NormalizedTimeOfFrame(frame), 0.0f, kLength, 0.0f, true, 1.0f, normalized, cycles, false);
}

float PlainTimeOfFrame(int frame)
{
    return kLength * (float(frame % kFramesPerLoop) / float(kFramesPerLoop));
}

// The dense rows lerped at a time, as the dense form defines its values.
void LerpRows(const DenseClip& dense, const float* rows, float time, float* values)
{
    const int last = dense.m_FrameCount - 1;
    const float position = time * dense.m_SampleRate;
    const int lo = std::min(int(position), last);
    const int hi = std::min(lo + 1, last);
    const float fraction = position - float(int(position));
    const float* a = rows + size_t(lo) * kCurveCount;
    const float* b = rows + size_t(hi) * kCurveCount;
    for (int c = 0; c < kCurveCount; ++c)
        values[c] = a[c] + (b[c] - a[c]) * fraction;
}

// A side's last frame against the values its form gives at that frame's time, worked out again untimed: the curves
// evaluated for the streamed form, the rows lerped for the dense one.
void CheckLastFrame(benchmark::State& state, const float* values, bool dense, float time)
{
    std::vector<float> expected(kCurveCount);
    if (dense)
        LerpRows(Data().dense->m_DenseClip, Data().dense->m_DenseClip.m_SampleArray.Get(), time, expected.data());
    else
        for (int c = 0; c < kCurveCount; ++c)
            expected[size_t(c)] = Data().curves[size_t(c)].Evaluate(time);
    float largest = 0.0f;
    for (int c = 0; c < kCurveCount; ++c)
        largest = std::max(largest, std::fabs(values[c] - expected[size_t(c)]));
    CheckWork(state, largest < 1e-3f, "the last frame's values match the curves at its time");
}

void SampleClipFrames(benchmark::State& state, Clip& clip, bool dense)
{
    ClipData& data = Data();
    ClipMemory* memory = CreateClipMemory(clip, kCurveCount, data.allocator);
    ClipOutput* output = CreateClipOutput(clip, data.allocator);
    int frame = 0;
    for (auto _ : state) {
        SampleClipValues(clip, EngineTimeOfFrame(frame++), *memory, *output);
        benchmark::ClobberMemory();
    }
    CheckLastFrame(state, output->m_Values.Get(), dense, EngineTimeOfFrame(frame - 1));
    FinishFrames(state, output->m_Values.Get());
    DestroyClipOutput(output, data.allocator);
    DestroyClipMemory(memory, data.allocator);
}

void BM_StreamedEngine(benchmark::State& state)
{
    SampleClipFrames(state, *Data().streamed, false);
}

void BM_StreamedCurves(benchmark::State& state)
{
    std::vector<AnimationCurve<float>>& curves = Data().curves;
    std::vector<float> values(kCurveCount);
    int frame = 0;
    for (auto _ : state) {
        const float time = PlainTimeOfFrame(frame++);
        for (int c = 0; c < kCurveCount; ++c)
            values[size_t(c)] = curves[size_t(c)].Evaluate(time);
        benchmark::ClobberMemory();
    }
    CheckLastFrame(state, values.data(), false, PlainTimeOfFrame(frame - 1));
    FinishFrames(state, values.data());
}

void BM_DenseEngine(benchmark::State& state)
{
    SampleClipFrames(state, *Data().dense, true);
}

void BM_DenseLerp(benchmark::State& state)
{
    const DenseClip& dense = Data().dense->m_DenseClip;
    const std::vector<float> rows(dense.m_SampleArray.Get(), dense.m_SampleArray.Get() + dense.m_SampleArraySize);
    std::vector<float> values(kCurveCount);
    int frame = 0;
    for (auto _ : state) {
        LerpRows(dense, rows.data(), PlainTimeOfFrame(frame++), values.data());
        benchmark::ClobberMemory();
    }
    CheckLastFrame(state, values.data(), true, PlainTimeOfFrame(frame - 1));
    FinishFrames(state, values.data());
}

// The skeleton-pose path.
const uint32_t kBones = 100;
const int kCurvesPerBone = 10; // position 3, rotation 4, scale 3
const int kEvaluations = 1000;

int32_t ParentOfBone(uint32_t bone)
{
    return bone == 0 ? -1 : int32_t((bone - 1) / 2);
}

uint32_t PathOfBone(uint32_t bone)
{
    return 0x1000u + bone * 7919u;
}

// Bone b's curves: keys around a small offset, a rotation near a tilted quarter turn and a scale near 1, so a hundred
// levels neither vanish nor overflow.
struct PoseClipData
{
    std::vector<AnimationCurve<float>> curves;
    BlobRegionAllocator allocator;
    Clip* clip = nullptr;
    ClipMuscleConstant* muscle = nullptr;
    std::vector<GenericBinding> bindings;
    AnimationSetBindings* setBindings = nullptr;
    Skeleton* skeleton = nullptr;
    // Skeleton node of each position, rotation and scale slot.
    std::vector<uint32_t> positionNode, rotationNode, scaleNode;

    PoseClipData() : curves(kBones * kCurvesPerBone)
    {
        XorShiftRandom random(17);
        const int keyCount = int(kLength * kKeyRate) + 1;
        const float centre[kCurvesPerBone] = {0.1f, 1.0f, -0.05f, 0.05f, 0.1f, 0.02f, 0.99f, 1.0f, 1.0f, 1.0f};
        const float spread[kCurvesPerBone] = {0.05f, 0.05f, 0.05f, 0.03f, 0.03f, 0.03f, 0.01f, 0.002f, 0.002f, 0.002f};
        std::vector<ClipCurveSource> sources;
        for (size_t index = 0; index < curves.size(); ++index) {
            const size_t channel = index % kCurvesPerBone;
            std::vector<Keyframe<float>> keys;
            for (int k = 0; k < keyCount; ++k) {
                Keyframe<float> key(float(k) / kKeyRate,
                                    centre[channel] + random.RangeFloat(-spread[channel], spread[channel]));
                key.inSlope = key.outSlope = random.RangeFloat(-spread[channel], spread[channel]);
                keys.push_back(key);
            }
            curves[index].AssignKeys(keys.data(), keys.data() + keys.size());
            sources.push_back(ClipCurveSource{&curves[index], ClipCurveForm::kStreamed});
        }
        const std::vector<int32_t> noMuscleCurves(sources.size(), -1);
        muscle = BuildClipMuscleConstant(sources.data(), sources.size(), noMuscleCurves.data(),
                                         ClipBuildSettings{0.0f, kLength, kKeyRate}, allocator);
        clip = muscle ? muscle->m_Clip.Get() : nullptr;
        for (uint32_t bone = 0; bone < kBones; ++bone)
            for (uint32_t channel : {1u, 2u, 3u}) {
                GenericBinding binding;
                binding.path = PathOfBone(bone);
                binding.attribute = channel;
                binding.classID = 4;
                bindings.push_back(binding);
            }
        AnimationClipView view;
        view.muscleClip = muscle;
        view.genericBindings = bindings.data();
        view.genericBindingCount = uint32_t(bindings.size());
        setBindings = muscle ? CreateAnimationSetBindingsForClips(&view, 1, allocator) : nullptr;
        skeleton = NewSkeleton(kBones, 0, allocator);
        if (!setBindings || !skeleton || !setBindings->m_AnimationSet->m_Entries[0].HasMaps()) {
            std::fprintf(stderr, "the skeleton clip could not be bound\n");
            std::exit(1);
        }
        for (uint32_t bone = 0; bone < kBones; ++bone) {
            skeleton->m_Node[bone].m_ParentId = ParentOfBone(bone);
            skeleton->m_ID[bone] = PathOfBone(bone);
        }
        MapSlotsToNodes();
    }

    void MapSlotsToNodes()
    {
        const ValueArrayConstant& values = *setBindings->m_AnimationSet->m_ValueConstant;
        for (uint32_t index = 0; index < values.m_Count; ++index) {
            const ValueConstant& value = values.m_ValueArray[index];
            std::vector<uint32_t>* nodes = value.m_Type == kPositionValue     ? &positionNode
                                           : value.m_Type == kQuaternionValue ? &rotationNode
                                           : value.m_Type == kScaleValue      ? &scaleNode
                                                                              : nullptr;
            if (!nodes)
                continue;
            nodes->resize(std::max<size_t>(nodes->size(), value.m_Index + 1));
            for (uint32_t bone = 0; bone < kBones; ++bone)
                if (PathOfBone(bone) == value.m_ID)
                    (*nodes)[value.m_Index] = bone;
        }
    }
};

PoseClipData& PoseData()
{
    static PoseClipData data;
    return data;
}

// The local pose from the sampled values through the clip's maps: slots the clip does not animate keep the pose's.
void AssemblePose(const AnimationClipSetEntry& entry, const PoseClipData& data, const float* values, SkeletonPose& pose)
{
    xform* x = pose.m_X.Get();
    for (size_t slot = 0; slot < data.positionNode.size(); ++slot)
        if (const int32_t curve = entry.m_PositionMap[slot]; curve >= 0)
            x[data.positionNode[slot]].t = math::float4(values[curve], values[curve + 1], values[curve + 2], 0.0f);
    for (size_t slot = 0; slot < data.rotationNode.size(); ++slot)
        if (const int32_t curve = entry.m_RotationMap[slot]; curve >= 0)
            x[data.rotationNode[slot]].q =
                math::float4(values[curve], values[curve + 1], values[curve + 2], values[curve + 3]);
    for (size_t slot = 0; slot < data.scaleNode.size(); ++slot)
        if (const int32_t curve = entry.m_ScaleMap[slot]; curve >= 0)
            x[data.scaleNode[slot]].s = math::float4(values[curve], values[curve + 1], values[curve + 2], 1.0f);
}

struct PlainXform
{
    Vector3f t;
    Quaternionf q;
    Vector3f s;
};

// The peer's evaluation at time: the curves evaluated one by one, then composed parents first.
void EvaluatePlainPose(std::vector<AnimationCurve<float>>& curves, float time, std::vector<PlainXform>& local,
                       std::vector<PlainXform>& global)
{
    for (uint32_t bone = 0; bone < kBones; ++bone) {
        AnimationCurve<float>* c = &curves[size_t(bone) * kCurvesPerBone];
        local[bone] =
            PlainXform{Vector3f(c[0].Evaluate(time), c[1].Evaluate(time), c[2].Evaluate(time)),
                       Quaternionf(c[3].Evaluate(time), c[4].Evaluate(time), c[5].Evaluate(time), c[6].Evaluate(time)),
                       Vector3f(c[7].Evaluate(time), c[8].Evaluate(time), c[9].Evaluate(time))};
    }
    for (uint32_t bone = 0; bone < kBones; ++bone) {
        const int32_t parent = ParentOfBone(bone);
        if (parent < 0) {
            global[bone] = local[bone];
            continue;
        }
        const PlainXform& p = global[size_t(parent)];
        const PlainXform& l = local[bone];
        global[bone] =
            PlainXform{p.t + RotateByQuaternion(p.q, Scale(p.s, l.t)), Normalize(p.q * l.q), Scale(p.s, l.s)};
    }
}

// The engine's pose at a time: the clip time's values sampled, the local pose assembled, taken to global space.
class EnginePose
{
public:
    EnginePose()
        : m_Data(PoseData()), m_Entry(m_Data.setBindings->m_AnimationSet->m_Entries[0]),
          m_Memory(CreateClipMemory(*m_Data.clip, uint32_t(m_Entry.m_CurveCount), m_Data.allocator)),
          m_Output(CreateClipOutput(*m_Data.clip, m_Data.allocator)),
          m_Local(NewSkeletonPose(*m_Data.skeleton, m_Data.allocator)),
          global(NewSkeletonPose(*m_Data.skeleton, m_Data.allocator))
    {
    }
    ~EnginePose()
    {
        FreeSkeletonPose(global, m_Data.allocator);
        FreeSkeletonPose(m_Local, m_Data.allocator);
        DestroyClipOutput(m_Output, m_Data.allocator);
        DestroyClipMemory(m_Memory, m_Data.allocator);
    }
    EnginePose(const EnginePose&) = delete;
    EnginePose& operator=(const EnginePose&) = delete;

    void Evaluate(float time)
    {
        SampleClipValues(*m_Data.clip, time, *m_Memory, *m_Output);
        AssemblePose(m_Entry, m_Data, m_Output->m_Values.Get(), *m_Local);
        PoseToGlobal(*m_Data.skeleton, *m_Local, *global);
    }

private:
    PoseClipData& m_Data;
    const AnimationClipSetEntry& m_Entry;
    ClipMemory* m_Memory;
    ClipOutput* m_Output;
    SkeletonPose* m_Local;

public:
    SkeletonPose* global;
};

// The largest difference of translation, rotation and scale between the two sides' global poses.
float LargestPoseDifference(const SkeletonPose& global, const std::vector<PlainXform>& plainGlobal)
{
    float largest = 0.0f;
    for (uint32_t bone = 0; bone < kBones; ++bone) {
        const xform& x = global.m_X[bone];
        const PlainXform& p = plainGlobal[bone];
        for (float difference : {x.t.x() - p.t.x, x.t.y() - p.t.y, x.t.z() - p.t.z, x.q.w() - p.q.w, x.s.x() - p.s.x})
            largest = std::max(largest, std::fabs(difference));
    }
    return largest;
}

void BM_SkeletonPoseEngine(benchmark::State& state)
{
    EnginePose pose;
    int frame = 0;
    for (auto _ : state) {
        for (int evaluation = 0; evaluation < kEvaluations; ++evaluation) {
            pose.Evaluate(EngineTimeOfFrame(frame++));
            benchmark::ClobberMemory();
        }
    }
    benchmark::DoNotOptimize(pose.global->m_X.Get());
    // The last pose against the curves composed plainly at its time, untimed.
    std::vector<PlainXform> local(kBones), global(kBones);
    EvaluatePlainPose(PoseData().curves, EngineTimeOfFrame(frame - 1), local, global);
    CheckWork(state, LargestPoseDifference(*pose.global, global) < 1e-3f,
              "the last pose matches the curves at its time");
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvaluations);
}

void BM_SkeletonPoseCurves(benchmark::State& state)
{
    std::vector<AnimationCurve<float>>& curves = PoseData().curves;
    std::vector<PlainXform> local(kBones), global(kBones);
    int frame = 0;
    for (auto _ : state) {
        for (int evaluation = 0; evaluation < kEvaluations; ++evaluation) {
            EvaluatePlainPose(curves, PlainTimeOfFrame(frame++), local, global);
            benchmark::ClobberMemory();
        }
    }
    benchmark::DoNotOptimize(global.data());
    // The last pose against the engine's at its time, untimed.
    EnginePose reference;
    reference.Evaluate(PlainTimeOfFrame(frame - 1));
    CheckWork(state, LargestPoseDifference(*reference.global, global) < 1e-3f,
              "the last pose matches the engine's at its time");
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvaluations);
}

// Both sides must build the same pose, or the ratio compares different work.
bool SkeletonPosesAgree()
{
    const float time = 0.7f * kLength;
    EnginePose pose;
    pose.Evaluate(time);
    std::vector<PlainXform> plainLocal(kBones), plainGlobal(kBones);
    EvaluatePlainPose(PoseData().curves, time, plainLocal, plainGlobal);
    return LargestPoseDifference(*pose.global, plainGlobal) < 1e-3f;
}

BENCHMARK(BM_StreamedEngine)->Name("Clip/Streamed/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamedCurves)->Name("Clip/Streamed/Curves")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DenseEngine)->Name("Clip/Dense/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DenseLerp)->Name("Clip/Dense/Lerp")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkeletonPoseEngine)->Name("Clip/SkeletonPose/Engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkeletonPoseCurves)->Name("Clip/SkeletonPose/Curves")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SkeletonPosesAgree()) {
        std::fprintf(stderr, "the skeleton poses of the two sides differ\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nstreamed: engine / curves = %.2f (target at most 1.0)\n",
                    reporter.Ratio("Clip/Streamed/Engine", "Clip/Streamed/Curves"));
        std::printf("dense:    engine / lerp   = %.2f\n", reporter.Ratio("Clip/Dense/Engine", "Clip/Dense/Lerp"));
        std::printf("skeleton pose: engine / curves = %.2f (target at most 1.0)\n",
                    reporter.Ratio("Clip/SkeletonPose/Engine", "Clip/SkeletonPose/Curves"));
    });
}
