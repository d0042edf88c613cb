// Loading a clip of 100 transforms (a rotation and a position curve each: 7 curve components) with 600 keys per
// curve through the native stream reader, against a memcpy of the same bytes: the cost of turning the stored
// form into curve records.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferUtility.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kTransforms = 100;
constexpr int kKeys = 600;

AnimationClip* NewClip()
{
    return static_cast<AnimationClip*>(
        ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

const dynamic_array<uint8_t>& StoredClip()
{
    static const dynamic_array<uint8_t> bytes = [] {
        InitializeObjectRegistry();
        RegisterAllClassCallbacks();
        RegisterAnimationClasses();
        RegisterAllClasses();
        AnimationClip* clip = NewClip();
        clip->SetName("Run");
        for (int transform = 0; transform < kTransforms; ++transform) {
            const std::string path = "Root/Bone" + std::to_string(transform);
            QuaternionCurve rotation;
            Vector3Curve position;
            rotation.path = path.c_str();
            position.path = path.c_str();
            std::vector<Keyframe<Quaternionf>> rotationKeys;
            std::vector<Keyframe<Vector3f>> positionKeys;
            for (int key = 0; key < kKeys; ++key) {
                const float time = float(key) / 60.0f;
                const float turn = 0.001f * float(key + transform);
                rotationKeys.push_back(Keyframe<Quaternionf>(time, Quaternionf(turn, 0, 0, 1)));
                positionKeys.push_back(Keyframe<Vector3f>(time, Vector3f(turn, 1, 2)));
            }
            rotation.curve.AssignKeys(rotationKeys.data(), rotationKeys.data() + rotationKeys.size());
            position.curve.AssignKeys(positionKeys.data(), positionKeys.data() + positionKeys.size());
            clip->GetRotationCurves().push_back(rotation);
            clip->GetPositionCurves().push_back(position);
        }
        dynamic_array<uint8_t> written;
        WriteObjectToBuffer(*clip, written);
        DeleteObject(clip);
        return written;
    }();
    return bytes;
}

void BM_LoadClip(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StoredClip();
    size_t curves = 0;
    float lastValue = 0.0f;
    for (auto _ : state) {
        AnimationClip* clip = NewClip();
        if (!ReadObjectFromBuffer(*clip, bytes))
            state.SkipWithError("the clip did not load");
        benchmark::DoNotOptimize(clip->GetRotationCurves().data());
        curves = clip->GetRotationCurves().size() + clip->GetPositionCurves().size();
        const auto& last = clip->GetPositionCurves().back().curve;
        lastValue = last.GetKeyCount() == kKeys ? last.GetKey(kKeys - 1).value.x : 0.0f;
        DeleteObject(clip);
    }
    // The last transform's last position key: x is its turn.
    CheckEqual(state, curves, size_t(2 * kTransforms), "the curves read") &&
        CheckEqual(state, lastValue, 0.001f * float(kKeys - 1 + kTransforms - 1), "the last position key's x");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_CopyBytes(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StoredClip();
    dynamic_array<uint8_t> copy;
    for (auto _ : state) {
        // A fresh destination each time, as a load fills fresh curves.
        copy.clear_dealloc();
        copy.resize_uninitialized(bytes.size());
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    CheckWork(state, copy.size() == bytes.size() && std::memcmp(copy.data(), bytes.data(), bytes.size()) == 0,
              "the copy holds the stored clip");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

BENCHMARK(BM_LoadClip)->Name("ClipLoad/Read")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBytes)->Name("ClipLoad/Memcpy")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nload / memcpy = %.2f (target at most 4)\n", reporter.Ratio("ClipLoad/Read", "ClipLoad/Memcpy"));
    });
}
