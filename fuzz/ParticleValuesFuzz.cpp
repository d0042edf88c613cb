// A particle module's stored values come from game data: read a module's enabled flag, a MinMaxCurve and a
// MinMaxGradient from the bytes with the binary reader and its byte-swapping twin, then evaluate them the ways
// the modules do, in the stored state and in every other.
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "fuzz/FuzzSupport.h"

#include <limits>

namespace {
struct StoredModule : ParticleModule
{
    StoredModule() : ParticleModule(false) {}
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(gradient, "gradient");
    }

    MinMaxCurve curve;
    MinMaxGradient gradient;
};

const float kTimes[] = {-1.0f, 0.0f, 0.25f, 0.5f, 0.99f, 1.0f, 1.005f, 2.0f, std::numeric_limits<float>::quiet_NaN()};

float ExerciseCurve(MinMaxCurve& curve)
{
    float sink = 0.0f;
    for (float time : kTimes)
        for (float random : {0.0f, 0.5f, 1.0f})
            sink += curve.ValueAt(time, random) + curve.CurveValueAt(time, random);
    const FloatRange values = curve.ValueRange();
    const FloatRange integral = curve.IntegralRange();
    const FloatRange doubleIntegral = curve.DoubleIntegralRange();
    sink += values.min + values.max + integral.min + integral.max + doubleIntegral.min + doubleIntegral.max;
    SegmentedCubic max, min;
    curve.BuildSegmentedForms(max, min);
    MinMaxCurve::DoubleIntegrateSegmentedForms(max, min);
    TwoSegmentCubic maxCubic = curve.maxCubic, minCubic = curve.minCubic;
    MinMaxCurve::IntegrateCubicForms(maxCubic, minCubic);
    for (float time : kTimes)
        sink += max.DoubleIntegralAt(time) + min.IntegralAt(time) + maxCubic.IntegralAt(time);
    return sink;
}

uint32_t ExerciseGradient(const MinMaxGradient& gradient)
{
    GradientSampleTable tables[2] = {};
    gradient.PrepareLookups(tables);
    uint32_t sink = 0;
    for (float time : kTimes)
        for (uint32_t factor : {0u, 128u, 255u})
            sink += gradient.ColorAt(time, factor).ToWord() + tables[0].ColorAt(time).ToWord() +
                    tables[1].ColorAt(time).ToWord();
    return sink;
}

template <typename Reader> void ReadAndExercise(const dynamic_array<uint8_t>& buffer)
{
    MemoryCacheReader cache(buffer);
    Reader reader(0, kMemDefault);
    reader.GetCache().InitRead(cache, 0, buffer.size());
    StoredModule module;
    module.Transfer(reader);
    reader.GetCache().End();

    float curveSink = ExerciseCurve(module.curve);
    uint32_t gradientSink = ExerciseGradient(module.gradient);
    for (int16_t state = 0; state < 4; ++state) {
        module.curve.minMaxState = static_cast<MinMaxCurveState>(state);
        module.curve.RebuildCubicForm();
        curveSink += ExerciseCurve(module.curve);
        module.gradient.minMaxState = static_cast<MinMaxGradientState>(state);
        gradientSink += ExerciseGradient(module.gradient);
    }
    volatile float keepCurve = curveSink;
    volatile uint32_t keepGradient = gradientSink + (module.enabled ? 1u : 0u);
    (void)keepCurve;
    (void)keepGradient;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemDefault);
    buffer.assign(data, data + size);
    ReadAndExercise<BinaryStreamReader>(buffer);
    ReadAndExercise<SwappedBinaryStreamReader>(buffer);
    return 0;
}
