#include "BenchTimings.h"

#include "Platform/Win32/Cursor.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Player/Cursors.h"
#include "Runtime/Player/ScreenManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>

// A game that sets its cursor every frame: the cursor's set call of a cached texture against the least that can
// be done, a lookup of the texture's ID in an ordered map, the two hot-spot compares and the same system call.

namespace {
constexpr int kTextureInstanceID = 2;
constexpr int32_t kTextureID = 41;

int32_t BenchTextureID(int instanceID)
{
    return instanceID == kTextureInstanceID ? kTextureID : 0;
}

bool BenchStoredSize(int, int& width, int& height)
{
    width = height = 32;
    return true;
}

void BenchPixels(int, int, int, uint8_t*)
{
}

// The screen lets the cursor hide, the call log is off and the texture's cursor is in the cache.
class CursorBenchScope
{
public:
    CursorBenchScope()
    {
        SetCursorCallLogging(false);
        SetCursorTextureHooks({&BenchTextureID, &BenchStoredSize, &BenchPixels, nullptr});
        CreateScreenManager();
        GetScreenManager()->SetAllowCursorHide(true);
        SetCursor(kTextureInstanceID, 16.0f, 16.0f, kCursorModeAuto);
    }
    ~CursorBenchScope()
    {
        DestroyCursors();
        DestroyScreenManager();
        SetCursorTextureHooks(CursorTextureHooks());
        SetCursorCallLogging(true);
    }
};

void CachedSetCursor(benchmark::State& state)
{
    CursorBenchScope scope;
    for (auto _ : state)
        SetCursor(kTextureInstanceID, 16.0f, 16.0f, kCursorModeAuto);
    state.SetItemsProcessed(state.iterations());
}

void MapFindAndSystemCall(benchmark::State& state)
{
    CursorBenchScope scope;
    struct Entry
    {
        HCURSOR handle;
        float x, y;
    };
    const std::map<int32_t, Entry> cache = {{kTextureID, {GetCursor(), 16.0f, 16.0f}}};
    int32_t textureID = kTextureID;
    float x = 16.0f, y = 16.0f;
    int64_t calls = 0;
    for (auto _ : state) {
        // A plain memory barrier: the library's DoNotOptimize on these floats is miscompiled by g++ 12 (its "+m,r"
        // operand leaves a stale copy), which made the compares fail and the system call never happen.
        asm volatile("" : "+m"(textureID), "+m"(x), "+m"(y));
        const auto found = cache.find(textureID);
        if (found != cache.end() && std::fabs(found->second.x - x) <= 1e-6f &&
            std::fabs(found->second.y - y) <= 1e-6f) {
            ::SetCursor(found->second.handle);
            ++calls;
        }
    }
    if (calls != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("the yardstick skipped its system call");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(CachedSetCursor)->Name("Cursor/SetCursorCached");
BENCHMARK(MapFindAndSystemCall)->Name("Cursor/MapFindAndSystemCall");
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    TimingReporter reporter;
    if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
        return 1;
    std::printf("\nPer-frame SetCursor of a cached texture: cursor / map find + compares + system call = %.2f "
                "(target at most 1.5)\n",
                reporter.Ratio("Cursor/SetCursorCached", "Cursor/MapFindAndSystemCall"));
    PrintLoadAverage();
    benchmark::Shutdown();
    return 0;
}
