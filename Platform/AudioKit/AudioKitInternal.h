#pragma once

// What every part of the kit shares: its limits, its state (journal, injected failures, drivers, memory
// callbacks, debug output), allocation through the installed callbacks, and the entry of every call.

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitStandIn.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace AudioKit {

inline constexpr size_t kJournalLimit = 65536;
inline constexpr unsigned kDefaultBufferLength = 1024;
inline constexpr int kDefaultBufferCount = 4;
inline constexpr int kNoSoundRate = 48000;
inline constexpr int kMinRate = 1000;
inline constexpr int kMaxRate = 192000;
inline constexpr unsigned kMaxBufferLength = 16384;
// Output frames a group keeps for getWaveData and getSpectrum.
inline constexpr int kWaveFrames = 16384;
inline constexpr float kPi = 3.14159265358979f;
// Every reader of sound data accepts at most this many channels.
inline constexpr int kMaxSoundChannels = 8;

struct Failure
{
    int result = 0;
    int times = 0;
};

// Kit-wide state; every field is read and written under `lock`.
struct KitState
{
    std::recursive_mutex lock;
    std::vector<std::string> journal;
    std::map<std::string, Failure> failures;
    std::vector<AudioKitDriver> drivers;
    std::vector<AudioKitRecordDriver> recordDrivers;
    bool recordDriversListed = false;
    MemoryAllocCallback alloc = nullptr;
    MemoryReallocCallback realloc = nullptr;
    MemoryFreeCallback free = nullptr;
    unsigned debugLevel = 0;
    AudioKitPrintFunction print = nullptr;
    bool manualMixing = false;
    // Kit objects alive, in creation order.
    std::vector<std::pair<void*, std::string>> live;
};

// The one kit state, never destroyed: kit threads may outlive static destruction.
KitState& State();

// Memory through the callbacks given to Memory_Initialize, else the C heap.
void* KitAllocate(size_t size, unsigned type);
void* KitReallocate(void* block, size_t size, unsigned type);
void KitFree(void* block, unsigned type);

// Every container of the kit allocates through the memory callbacks.
template <typename T> struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template <typename U> KitAllocator(const KitAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* block = KitAllocate(n * sizeof(T), kMemoryNormal);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { KitFree(block, kMemoryNormal); }
    template <typename U> bool operator==(const KitAllocator<U>&) const { return true; }
};
template <typename T> using KitVector = std::vector<T, KitAllocator<T>>;

template <typename T> T* KitNew(const std::string& kind)
{
    void* block = KitAllocate(sizeof(T), kMemoryNormal);
    if (!block)
        return nullptr;
    T* object = new (block) T();
    State().live.emplace_back(object, kind);
    return object;
}

template <typename T> void KitDelete(T* object)
{
    if (!object)
        return;
    auto& live = State().live;
    auto found = std::find_if(live.begin(), live.end(), [&](const auto& entry) { return entry.first == object; });
    if (found != live.end())
        live.erase(found);
    object->~T();
    KitFree(object, kMemoryNormal);
}

// Prints one of the kit's own lines from debug level 1 on.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Journals the call; an injected failure answers its result, else 0.
int EnterLine(const char* method, const std::string& line);
int Enter(const char* method);
int Enter(const char* method, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define KIT_ENTER(method, ...)                                                                                         \
    std::lock_guard<std::recursive_mutex> guard(State().lock);                                                         \
    if (const int injected = Enter(method __VA_OPT__(, ) __VA_ARGS__))                                                 \
        return static_cast<Result>(injected);

// Copies a name into a fixed buffer, cut to fit and always terminated.
void CopyName(char* destination, size_t capacity, const char* name);

} // namespace AudioKit
