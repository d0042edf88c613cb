#include "BenchTimings.h"

#include "Platform/Win32/Cursor.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Player/Cursors.h"
#include "Runtime/Player/ScreenManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// The texture's cursor is the one selected: 32 x 32 with its hot spot in the middle.
bool TextureCursorSelected()
{
    const CursorDescription selected = DescribeCursor(GetCursor());
    return selected.width == 32 && selected.height == 32 && selected.hotSpotX == 16 && selected.hotSpotY == 16;
}

void CachedSetCursor(benchmark::State& state)
{
    CursorBenchScope scope;
    ::SetCursor(nullptr);
    for (auto _ : state)
        SetCursor(kTextureInstanceID, 16.0f, 16.0f, kCursorModeAuto);
    // One more call with the log on: each makes the system call, as the yardstick does.
    SetCursorCallLogging(true);
    TakeCursorCalls();
    SetCursor(kTextureInstanceID, 16.0f, 16.0f, kCursorModeAuto);
    const std::vector<std::string> calls = TakeCursorCalls();
    SetCursorCallLogging(false);
    CheckWork(state, TextureCursorSelected(), "the texture's cursor is selected") &&
        CheckWork(state, calls.size() == 1 && calls[0].rfind("SetCursor ", 0) == 0 && calls[0] != "SetCursor null",
                  "each set makes the system call");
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
    ::SetCursor(nullptr);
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
    CheckEqual(state, calls, static_cast<int64_t>(state.iterations()), "the system calls made") &&
        CheckWork(state, TextureCursorSelected(), "the texture's cursor is selected");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(CachedSetCursor)->Name("Cursor/SetCursorCached");
BENCHMARK(MapFindAndSystemCall)->Name("Cursor/MapFindAndSystemCall");
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nPer-frame SetCursor of a cached texture: cursor / map find + compares + system call = %.2f "
                    "(target at most 1.5)\n",
                    reporter.Ratio("Cursor/SetCursorCached", "Cursor/MapFindAndSystemCall"));
    });
}
