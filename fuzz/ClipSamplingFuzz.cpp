// Clips come from stored data: build a clip from the input (streamed frames, as packed frames with small key
// counts or as raw words, dense rows and constants of bounded sizes), validate it, and sample an accepted clip at the
// input's times forward and then backward. Each sampling must equal a first sampling at that time, and every curve
// sampled alone must equal its entry of the whole sampling; a refused clip must get no memory to sample with. A
// muscle constant around the clip (indices and deltas from the input) is validated, and when accepted its
// transforms and human poses are read at the same times, and its root motion (root settings, speed and cycle offset
// from the input) is computed from each time to the next, generic and humanoid (target index, target time and mirror
// from the input too). Last, the clip is bound into set bindings through up to three views with bindings from the
// input (the clip twice and a missing clip), from an allocator that may run out; the set must hold together and give
// every block back. Over each clip of the set, the sampled values (all of them or fewer) and an object table from
// the input are turned into value arrays through the clip's maps, and the clip's start, stop and reference values
// into three more: with a default mask value of false, every slot left unmasked keeps its default.
#include "fuzz/AnimationFuzzSupport.h"
#include "fuzz/FuzzSupport.h"

#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/ClipSet/ClipValues.h"
#include "Runtime/Animation/Evaluation/Motion/HumanoidClip.h"
#include "Runtime/Animation/Evaluation/Motion/RootMotion.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace animation;

namespace {
uint32_t TakeWord(FuzzInput& input)
{
    const uint32_t high = uint32_t(input.TakeSize(0xFFFF));
    return high << 16 | uint32_t(input.TakeSize(0xFFFF));
}

float TakeFloat(FuzzInput& input)
{
    return std::bit_cast<float>(TakeWord(input));
}

// Frames in increasing time (steps of hundredths) with up to six keys each, the curve index one past the last now
// and then; the end may be cut.
void TakePackedFrames(FuzzInput& input, RawClip& raw)
{
    float time = TakeFloat(input);
    const size_t frames = input.TakeSize(32);
    for (size_t frame = 0; frame < frames; ++frame) {
        raw.words.push_back(std::bit_cast<uint32_t>(time));
        const size_t keys = input.TakeSize(6);
        raw.words.push_back(uint32_t(keys));
        for (size_t key = 0; key < keys; ++key) {
            raw.words.push_back(uint32_t(input.TakeSize(raw.streamedCurveCount)));
            for (int coefficient = 0; coefficient < 4; ++coefficient)
                raw.words.push_back(TakeWord(input));
        }
        time += float(input.TakeSize(1000)) / 100.0f;
    }
    raw.words.resize(raw.words.size() - std::min(raw.words.size(), input.TakeSize(3)));
}

RawClip TakeClip(FuzzInput& input)
{
    RawClip raw;
    const bool rawWords = input.TakeFlag();
    raw.streamedCurveCount = uint32_t(input.TakeSize(64));
    raw.denseCurveCount = uint32_t(input.TakeSize(16));
    raw.frameCount = int32_t(input.TakeSize(66)) - 2;
    raw.sampleRate = TakeFloat(input);
    raw.beginTime = TakeFloat(input);
    const bool matchingSamples = input.TakeFlag();
    const size_t sampleCount =
        matchingSamples && raw.frameCount > 0 ? size_t(raw.frameCount) * raw.denseCurveCount : input.TakeSize(256);
    const size_t constantCount = input.TakeSize(16);
    if (rawWords) {
        const size_t wordCount = input.TakeSize(512);
        for (size_t word = 0; word < wordCount; ++word)
            raw.words.push_back(TakeWord(input));
    } else {
        TakePackedFrames(input, raw);
    }
    for (size_t sample = 0; sample < sampleCount; ++sample)
        raw.samples.push_back(TakeFloat(input));
    for (size_t constant = 0; constant < constantCount; ++constant)
        raw.constants.push_back(TakeFloat(input));
    return raw;
}

bool SameValue(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Floats and vector lanes as SameValue has them, integers equal.
bool SameElement(float a, float b)
{
    return SameValue(a, b);
}
bool SameElement(const math::float4& a, const math::float4& b)
{
    bool same = true;
    for (int lane = 0; lane < 4; ++lane)
        same = same && SameValue(a[lane], b[lane]);
    return same;
}
bool SameElement(int32_t a, int32_t b)
{
    return a == b;
}

// Indices from -1 to one past the last curve, and one delta per curve, or one more or one less.
ClipMuscleConstant* TakeMuscleConstant(FuzzInput& input, Clip& clip, uint32_t curveCount, BlobAllocator& allocator)
{
    ClipMuscleConstant* constant = NewBlobElements<ClipMuscleConstant>(allocator, 1);
    if (!constant)
        return nullptr;
    constant->m_Clip.Set(&clip);
    for (int32_t& index : constant->m_IndexArray.m_Data)
        index = int32_t(input.TakeSize(curveCount + 2)) - 1;
    const size_t deltaCount = std::max<size_t>(curveCount + input.TakeSize(2), 1) - 1;
    ValueDelta* deltas = deltaCount > 0 ? NewBlobElements<ValueDelta>(allocator, deltaCount) : nullptr;
    if (deltas) {
        for (size_t delta = 0; delta < deltaCount; ++delta)
            deltas[delta] = ValueDelta{TakeFloat(input), TakeFloat(input)};
        constant->m_ValueArrayDelta.Set(deltas);
        constant->m_ValueArrayDeltaCount = uint32_t(deltaCount);
    }
    return constant;
}

void ReadMuscleConstant(const ClipMuscleConstant& constant, ClipMemory& memory, const ClipOutput& output, float time)
{
    float sink = 0.0f;
    for (const xform& x :
         {ReadMotionX(constant, memory, time), ReadRootX(constant, memory, time), ReadGoalX(constant, memory, time, 0),
          ReadGoalX(constant, memory, time, 3), ReadMotionStartX(constant), ReadMotionStopX(constant),
          ReadRootStartX(constant), ReadRootStopX(constant)})
        sink += x.t.x() + x.q.w();
    human::HumanPose pose;
    HumanPoseFromClipValues(constant, output.m_Values.Get(), pose);
    HumanPoseFromClipStartValues(constant, constant.m_ValueArrayDelta.Get(), pose);
    sink += pose.m_DoFArray[0] + pose.m_TDoFArray[6].z();
    volatile float keep = sink;
    (void)keep;
}

// The clip's values through each set entry's maps, from samples (sampleCount of them) and an object table of
// entries of entryStride bytes, and its start, stop and reference values through the mask that gives.
struct ClipValueInputs
{
    const float* samples = nullptr;
    uint32_t sampleCount = 0;
    uint32_t entryStride = sizeof(int32_t);
    uint32_t entryCount = 0;
    bool defaultMaskValue = false;
};

// A weighted sum with its weights and touched mask.
struct Accumulation
{
    ValueArray* sum;
    ValueArrayWeights* weights;
    ValueArrayMask* touched;

    Accumulation(const ValueArrayConstant& constant, BlobAllocator& allocator)
        : sum(CreateValueArray(constant, allocator)), weights(CreateValueArrayWeights(constant, allocator)),
          touched(CreateValueArrayMask(constant, allocator))
    {
        Require(sum && weights && touched);
    }
    // Each part touched in the same slots, and every touched slot with the same sum and weight bit for bit.
    void RequireSameAs(const Accumulation& other) const
    {
        RequireSamePart(sum->m_IntCount, &ValueArray::m_IntValues, &ValueArrayWeights::m_IntValues,
                        &ValueArrayMask::m_IntValues, other);
        RequireSamePart(sum->m_FloatCount, &ValueArray::m_FloatValues, &ValueArrayWeights::m_FloatValues,
                        &ValueArrayMask::m_FloatValues, other);
        RequireSamePart(sum->m_PositionCount, &ValueArray::m_PositionValues, &ValueArrayWeights::m_PositionValues,
                        &ValueArrayMask::m_PositionValues, other);
        RequireSamePart(sum->m_QuaternionCount, &ValueArray::m_QuaternionValues, &ValueArrayWeights::m_QuaternionValues,
                        &ValueArrayMask::m_QuaternionValues, other);
        RequireSamePart(sum->m_ScaleCount, &ValueArray::m_ScaleValues, &ValueArrayWeights::m_ScaleValues,
                        &ValueArrayMask::m_ScaleValues, other);
    }
    template <typename T>
    void RequireSamePart(uint32_t count, OffsetPtr<T> ValueArray::*values, OffsetPtr<float> ValueArrayWeights::*weight,
                         OffsetPtr<bool> ValueArrayMask::*mask, const Accumulation& other) const
    {
        for (uint32_t slot = 0; slot < count; ++slot) {
            const bool flag = (touched->*mask)[slot];
            Require(flag == (other.touched->*mask)[slot]);
            if (!flag)
                continue;
            Require(SameValue((weights->*weight)[slot], (other.weights->*weight)[slot]));
            Require(SameElement((sum->*values)[slot], (other.sum->*values)[slot]));
        }
    }
    void Destroy(BlobAllocator& allocator)
    {
        DestroyValueArrayMask(touched, allocator);
        DestroyValueArrayWeights(weights, allocator);
        DestroyValueArray(sum, allocator);
    }
};

// Every entry's samples added at weight 0.5 into one sum straight through the maps, and into another through
// ValuesFromClip and AccumulateValueArray: the two agree bit for bit, sums and weights, in every blended part.
void AccumulateClipsBothWays(const AnimationClipSet& set, const ClipValueInputs& inputs, const ValueArray& defaults,
                             BlobAllocator& allocator)
{
    const ValueArrayConstant& constant = *set.m_ValueConstant;
    Accumulation direct(constant, allocator), general(constant, allocator);
    ValueArray* written = CreateValueArray(constant, allocator);
    ValueArrayMask* writtenMask = CreateValueArrayMask(constant, allocator);
    Require(written && writtenMask);
    ValueAccumulation accumulation(*direct.sum, *direct.weights, *direct.touched);
    for (int32_t clip = 0; clip < set.m_ClipCount; ++clip) {
        const AnimationClipSetEntry& entry = set.m_Entries[clip];
        AccumulateClipValues(defaults, inputs.samples, inputs.sampleCount, entry, inputs.entryStride,
                             inputs.entryCount, accumulation, inputs.defaultMaskValue, 0.5f, clip == 0);
        ValuesFromClip(defaults, inputs.samples, inputs.sampleCount, entry, inputs.entryStride, inputs.entryCount,
                       *written, *writtenMask, inputs.defaultMaskValue);
        AccumulateValueArray(*general.sum, *general.weights, *general.touched, *written, *writtenMask, 0.5f);
    }
    direct.RequireSameAs(general);
    DestroyValueArrayMask(writtenMask, allocator);
    DestroyValueArray(written, allocator);
    general.Destroy(allocator);
    direct.Destroy(allocator);
}

void FillClipValues(const AnimationClipSet& set, const ClipValueInputs& inputs)
{
    CountingBlobAllocator allocator;
    const ValueArrayConstant& constant = *set.m_ValueConstant;
    ValueArray* arrays[] = {CreateValueArray(constant, allocator), CreateValueArray(constant, allocator),
                            CreateValueArray(constant, allocator), CreateValueArray(constant, allocator),
                            CreateValueArray(constant, allocator)};
    ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
    Require(mask && std::all_of(std::begin(arrays), std::end(arrays), [](ValueArray* a) { return a != nullptr; }));
    ValueArray& defaults = *arrays[0];
    ValueArray& out = *arrays[1];
    for (uint32_t slot = 0; slot < defaults.m_FloatCount; ++slot)
        defaults.m_FloatValues[slot] = float(slot) + 0.5f;
    for (int32_t clip = 0; clip < set.m_ClipCount; ++clip) {
        const AnimationClipSetEntry& entry = set.m_Entries[clip];
        ValuesFromClip(defaults, inputs.samples, inputs.sampleCount, entry, inputs.entryStride, inputs.entryCount, out,
                       *mask, inputs.defaultMaskValue);
        for (uint32_t slot = 0; slot < out.m_FloatCount; ++slot)
            Require(inputs.defaultMaskValue || mask->m_FloatValues[slot] ||
                    SameValue(out.m_FloatValues[slot], defaults.m_FloatValues[slot]));
        if (entry.m_Clip.muscleClip)
            ClipStartStopValues(*entry.m_Clip.muscleClip, entry, *mask, *arrays[2], *arrays[3], *arrays[4]);
    }
    volatile float keep = out.m_FloatCount ? out.m_FloatValues[0] : 0.0f;
    (void)keep;
    AccumulateClipsBothWays(set, inputs, defaults, allocator);
    DestroyValueArrayMask(mask, allocator);
    for (ValueArray* array : arrays)
        DestroyValueArray(array, allocator);
    Require(allocator.LiveBlocks() == 0);
}

// The muscle constant is the input's when accepted, else one that maps no muscle curves.
void BindClipSet(FuzzInput& input, Clip& clip, const ClipMuscleConstant* muscle, const float* samples,
                 uint32_t sampleCount)
{
    CountingBlobAllocator plainAllocator;
    if (!muscle) {
        ClipMuscleConstant* plain = NewBlobElements<ClipMuscleConstant>(plainAllocator, 1);
        Require(plain != nullptr);
        plain->m_Clip.Set(&clip);
        muscle = plain;
    }
    const size_t viewCount = 1 + input.TakeSize(2);
    std::vector<std::vector<GenericBinding>> lists(viewCount);
    std::vector<animation::AnimationClipView> views(viewCount);
    for (size_t view = 0; view < viewCount; ++view) {
        for (size_t count = input.TakeSize(24); count > 0; --count)
            lists[view].push_back(
                animationfuzz::TakeClipBinding([&](size_t bound) { return input.TakeSize(bound - 1); }));
        views[view].muscleClip = view == 2 ? nullptr : muscle;
        views[view].genericBindings = lists[view].data();
        views[view].genericBindingCount = uint32_t(lists[view].size());
    }
    CountingBlobAllocator allocator(input.TakeFlag() ? input.TakeSize(40) : ~size_t(0));
    std::vector<int32_t> objects(input.TakeSize(6));
    for (int32_t& object : objects)
        object = int32_t(TakeWord(input));
    for (animation::AnimationClipView& view : views) {
        view.pptrCurveMapping = objects.data();
        view.pptrCurveMappingCount = uint32_t(objects.size());
    }
    AnimationSetBindings* bindings = CreateAnimationSetBindingsForClips(views.data(), uint32_t(viewCount), allocator);
    Require(!bindings || animationfuzz::SetBindingsHold(*bindings));
    if (bindings) {
        ClipValueInputs inputs;
        inputs.samples = samples;
        inputs.sampleCount = uint32_t(input.TakeFlag() ? input.TakeSize(sampleCount) : sampleCount);
        inputs.entryStride = uint32_t(input.TakeSize(2) + 1) * sizeof(int32_t) / (input.TakeFlag() ? 2 : 1);
        inputs.entryCount = uint32_t(input.TakeSize(8));
        inputs.defaultMaskValue = input.TakeFlag();
        FillClipValues(*bindings->m_AnimationSet, inputs);
    }
    DestroyAnimationSetBindings(bindings, allocator);
    Require(allocator.LiveBlocks() == 0);
}

struct ClipUnderTest
{
    CountingBlobAllocator allocator;
    Clip* clip = nullptr;
    uint32_t curveCount = 0;
    ClipMemory* memory = nullptr;
    ClipMemory* single = nullptr;
    ClipOutput* output = nullptr;
    ClipOutput* freshOutput = nullptr;
    ClipMuscleConstant* muscle = nullptr;

    ~ClipUnderTest()
    {
        if (muscle)
            allocator.Deallocate(muscle->m_ValueArrayDelta.Get());
        allocator.Deallocate(muscle);
        DestroyClipOutput(freshOutput, allocator);
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(single, allocator);
        DestroyClipMemory(memory, allocator);
        DestroyBuiltClip(clip, allocator);
        Require(allocator.LiveBlocks() == 0);
    }

    // Root settings from the input: the flag bits, the orientation offset, level and cycle offset.
    void TakeRootSettings(FuzzInput& input)
    {
        const size_t flags = input.TakeSize(0x3FF);
        bool* settings[] = {&muscle->m_LoopTime,
                            &muscle->m_LoopBlend,
                            &muscle->m_LoopBlendOrientation,
                            &muscle->m_LoopBlendPositionY,
                            &muscle->m_LoopBlendPositionXZ,
                            &muscle->m_KeepOriginalOrientation,
                            &muscle->m_KeepOriginalPositionY,
                            &muscle->m_KeepOriginalPositionXZ,
                            &muscle->m_Mirror,
                            &muscle->m_HeightFromFeet};
        for (size_t bit = 0; bit < std::size(settings); ++bit)
            *settings[bit] = (flags >> bit) & 1;
        muscle->m_OrientationOffsetY = TakeFloat(input);
        muscle->m_Level = TakeFloat(input);
        muscle->m_CycleOffset = TakeFloat(input);
    }

    void RootMotion(float previous, float current)
    {
        ClipInput clipInput = target;
        clipInput.m_PreviousNormalizedTime = previous;
        clipInput.m_NormalizedTime = current;
        MotionOutput motion;
        ComputeClipRootMotion(*muscle, clipInput, motion, *single);
        const xform delta = MotionDeltaX(motion);
        // The humanoid path on the values sampled at the current time.
        MotionOutput humanoid;
        SampleMotionAndGoals(humanoid, *muscle, clipInput, *single);
        SampleClipValues(*clip, ClipTimeOf(*muscle, clipInput, current).time, *single, *output);
        human::HumanPose pose;
        EvaluateHumanoidClip(*muscle, clipInput, output->m_Values.Get(), humanoid, pose, *single);
        volatile float keep = delta.t.x() + delta.q.w() + motion.MotionStopX.t.y() + humanoid.TargetX.t.z() +
                              humanoid.LeftFootSpeedQ + pose.m_RootX.q.w();
        (void)keep;
    }

    ClipInput target; // speed, mirror, target index and time, extra cycle offset

    void SampleAndCompare(float time)
    {
        SampleClipValues(*clip, time, *memory, *output);
        ClipMemory* fresh = CreateClipMemory(*clip, curveCount, allocator);
        Require(fresh != nullptr);
        SampleClipValues(*clip, time, *fresh, *freshOutput);
        DestroyClipMemory(fresh, allocator);
        for (uint32_t curve = 0; curve < curveCount; ++curve) {
            Require(SameValue(output->m_Values[curve], freshOutput->m_Values[curve]));
            Require(SameValue(SampleClipCurve(*clip, time, *single, curve), output->m_Values[curve]));
        }
        if (muscle)
            ReadMuscleConstant(*muscle, *single, *output, time);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const RawClip raw = TakeClip(input);
    std::vector<float> times(input.TakeSize(16));
    for (float& time : times)
        time = TakeFloat(input);

    ClipUnderTest test;
    test.clip = raw.Build(test.allocator);
    if (!test.clip)
        return 0;
    test.curveCount = uint32_t(ClipCurveCountOf(*test.clip));
    test.memory = CreateClipMemory(*test.clip, test.curveCount, test.allocator);
    test.output = CreateClipOutput(*test.clip, test.allocator);
    if (!ValidateClip(*test.clip)) {
        Require(test.memory == nullptr && test.output == nullptr);
        return 0;
    }
    test.single = CreateClipMemory(*test.clip, test.curveCount, test.allocator);
    test.freshOutput = CreateClipOutput(*test.clip, test.allocator);
    Require(test.memory && test.output && test.single && test.freshOutput);
    test.muscle = TakeMuscleConstant(input, *test.clip, test.curveCount, test.allocator);
    if (test.muscle && !ValidateClipMuscleConstant(*test.muscle)) {
        test.allocator.Deallocate(test.muscle->m_ValueArrayDelta.Get());
        test.allocator.Deallocate(test.muscle);
        test.muscle = nullptr;
    }
    // A total order (NaNs at the ends, -0 before +0) keeps the sort defined.
    auto order = [](float value) {
        const int32_t bits = std::bit_cast<int32_t>(value);
        return bits < 0 ? bits ^ INT32_MAX : bits;
    };
    std::sort(times.begin(), times.end(), [&](float a, float b) { return order(a) < order(b); });
    test.target.m_Speed = TakeFloat(input);
    test.target.m_Mirror = input.TakeSize(1) != 0;
    test.target.m_TargetIndex = int32_t(input.TakeSize(8)) - 1;
    test.target.m_TargetNormalizedTime = input.TakeSize(1) ? 1.0f : TakeFloat(input);
    test.target.m_CycleOffset = TakeFloat(input);
    if (test.muscle)
        test.TakeRootSettings(input);
    for (float time : times)
        test.SampleAndCompare(time);
    for (size_t i = 1; test.muscle && i < times.size(); ++i)
        test.RootMotion(times[i - 1], times[i]);
    for (auto time = times.rbegin(); time != times.rend(); ++time)
        test.SampleAndCompare(*time);
    BindClipSet(input, *test.clip, test.muscle, test.output->m_Values.Get(), test.curveCount);
    return 0;
}
