#include "BenchTimings.h"

#include "Runtime/Player/Input/TouchTracker.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>

// Ten fingers moving every frame: each frame's reports, the quick-tap merge, the frame's advance and every touch
// read back, through the tracker against the same steps written plainly over a fixed array of 32 slots.

namespace {
constexpr int kFingers = 10;
constexpr int kSlots = 32;
constexpr float kDpi = 96.0f;
constexpr uint64_t kFrameMicroseconds = 16000;

Vector2f FingerAt(int finger, int64_t frame)
{
    return Vector2f(static_cast<float>(100 + finger * 40 + frame % 64), static_cast<float>(200 + (frame * 3) % 97));
}

// Every frame read every finger back, and the last touch read stands where the last frame moved the fingers (all at
// one height).
void CheckTouches(benchmark::State& state, int64_t read, const Touch& last, int64_t lastFrame)
{
    CheckEqual(state, read, int64_t(state.iterations()) * kFingers, "the touches read") &&
        CheckWork(state, state.iterations() == 0 || last.position.y == FingerAt(0, lastFrame).y,
                  "the last touch stands where the last frame moved it");
}

void Tracker(benchmark::State& state)
{
    TouchTracker tracker(kDpi, false);
    for (int finger = 0; finger < kFingers; ++finger) {
        const Vector2f p = FingerAt(finger, 0);
        tracker.AddTouchEvent(1000 + finger, p.x, p.y, kTouchBegan, 1000, 1000000);
    }
    tracker.NextTouchFrame();
    int64_t frame = 1;
    int64_t read = 0;
    Touch touch;
    for (auto _ : state) {
        const int64_t time = 1000 + frame * static_cast<int64_t>(kFrameMicroseconds);
        for (int finger = 0; finger < kFingers; ++finger) {
            const Vector2f p = FingerAt(finger, frame);
            tracker.AddTouchEvent(1000 + finger, p.x, p.y, kTouchMoved, time, 1000000);
        }
        tracker.ResolveQuickTaps();
        const int count = tracker.GetTouchCount();
        for (int index = 0; index < count; ++index) {
            tracker.GetTouch(index, touch);
            benchmark::DoNotOptimize(touch);
        }
        read += count;
        tracker.NextTouchFrame();
        ++frame;
    }
    CheckTouches(state, read, touch, frame - 1);
}

// The same steps on a plain array: expire old ended slots, find the source's slot, move it, merge quick taps,
// read each touch by index, advance.
struct PlainSlot
{
    Touch touch;
    uint64_t lastTime = 0;
    int32_t source = -1;
    uint32_t lastFrame = 0;
    uint32_t beganFrame = 0;
    int32_t pending = 0;
};

struct PlainTracker
{
    std::array<PlainSlot, kSlots> slots;
    uint32_t frame = 1;

    static bool Ends(int32_t phase) { return phase == kTouchEnded || phase == kTouchCanceled; }

    void Move(int32_t source, const Vector2f& p, uint64_t time)
    {
        for (PlainSlot& slot : slots)
            if (slot.touch.fingerId >= 0 && slot.lastFrame < frame && Ends(slot.touch.phase) &&
                static_cast<int64_t>(time - slot.lastTime) > 400000)
                slot = PlainSlot();
        PlainSlot* found = nullptr;
        for (PlainSlot& slot : slots)
            if (slot.touch.fingerId >= 0 && slot.source == source && !Ends(slot.touch.phase) && !Ends(slot.pending))
                found = &slot;
        if (!found)
            return;
        Touch& touch = found->touch;
        const Vector2f d = p - touch.position;
        if (touch.phase == kTouchStationary && d.x * d.x + d.y * d.y >= 0.25f)
            touch.phase = kTouchMoved;
        touch.deltaPosition = d;
        touch.position = p;
        touch.deltaTime = static_cast<float>(static_cast<double>(time - found->lastTime) / 1000000.0);
        found->lastTime = time;
        found->lastFrame = frame;
    }
    void ResolveQuickTaps()
    {
        for (PlainSlot& slot : slots)
            if (slot.touch.fingerId >= 0 && slot.beganFrame == frame && slot.lastFrame == frame && Ends(slot.pending))
                benchmark::DoNotOptimize(slot);
    }
    int Count() const
    {
        int count = 0;
        for (const PlainSlot& slot : slots)
            count += slot.touch.fingerId >= 0 && slot.lastFrame == frame;
        return count;
    }
    bool Get(int index, Touch& touch) const
    {
        for (const PlainSlot& slot : slots)
            if (slot.touch.fingerId >= 0 && slot.lastFrame == frame && index-- == 0) {
                touch = slot.touch;
                return true;
            }
        return false;
    }
    void Advance()
    {
        ++frame;
        for (PlainSlot& slot : slots) {
            if (slot.touch.fingerId < 0 || Ends(slot.touch.phase))
                continue;
            slot.touch.phase = Ends(slot.pending) ? slot.pending : kTouchStationary;
            slot.pending = 0;
            slot.touch.deltaPosition = Vector2f();
            slot.lastFrame = frame;
        }
    }
};

void PlainArray(benchmark::State& state)
{
    PlainTracker tracker;
    for (int finger = 0; finger < kFingers; ++finger) {
        PlainSlot& slot = tracker.slots[static_cast<size_t>(finger)];
        slot.touch.fingerId = finger;
        slot.touch.position = FingerAt(finger, 0);
        slot.touch.phase = kTouchStationary;
        slot.source = 1000 + finger;
        slot.lastTime = 1000;
        slot.lastFrame = slot.beganFrame = 1;
    }
    tracker.Advance();
    int64_t frame = 1;
    int64_t read = 0;
    Touch touch;
    for (auto _ : state) {
        const uint64_t time = 1000 + static_cast<uint64_t>(frame) * kFrameMicroseconds;
        for (int finger = 0; finger < kFingers; ++finger)
            tracker.Move(1000 + finger, FingerAt(finger, frame), time);
        tracker.ResolveQuickTaps();
        const int count = tracker.Count();
        for (int index = 0; index < count; ++index) {
            tracker.Get(index, touch);
            benchmark::DoNotOptimize(touch);
        }
        read += count;
        tracker.Advance();
        ++frame;
    }
    CheckTouches(state, read, touch, frame - 1);
}

BENCHMARK(Tracker)->Name("TenFingers/TouchTracker");
BENCHMARK(PlainArray)->Name("TenFingers/PlainArray");
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nTen fingers moving every frame: tracker / plain array = %.2f (target at most 1.5)\n",
                    reporter.Ratio("TenFingers/TouchTracker", "TenFingers/PlainArray"));
    });
}
