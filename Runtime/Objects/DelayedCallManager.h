#pragma once

#include "Runtime/Objects/GameManager.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <set>

// Where and how a delayed call may run; the player loop passes one bit per point of the frame.
enum DelayedCallMode : int
{
    // At every fixed step; the due time is based on the fixed-step time.
    kDelayedCallFixedStep = 1,
    // After the Update list and after the LateUpdate list; the due time is based on the frame time.
    kDelayedCallAfterUpdate = 2,
    // Once per frame before the fixed steps.
    kDelayedCallBeforeFixedSteps = 4,
    // Not before the frame after the one in which it was scheduled or last ran.
    kDelayedCallNextFrame = 8,
    // After rendering.
    kDelayedCallAfterRendering = 32,
    // Clearing the manager still runs the callback once.
    kDelayedCallRunOnClear = 64,

    kDelayedCallStart = 7,
    kDelayedCallInvoke = 3,
    kDelayedCallCoroutine = 10,
    kDelayedCallDestroy = 67,
};

using DelayedCallback = void (*)(Object* object, void* userData);
using DelayedCallCleanup = void (*)(void* userData);
// Answers whether a call's user data matches the caller's match data.
using DelayedCallMatch = bool (*)(void* callUserData, void* matchData);

struct DelayedCall
{
    double time;
    int32_t frame;
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallback callback;
    DelayedCallCleanup cleanup;
    int32_t object;
    int32_t mode;
    int32_t timeStamp;

    bool operator<(const DelayedCall& other) const { return time < other.time; }
};

// Block allocator for the call nodes: every node comes from the process-wide pool "mempoolalloc".
template <typename T> struct MemPoolAllocator
{
    using value_type = T;
    MemPoolAllocator() noexcept = default;
    template <typename U> MemPoolAllocator(const MemPoolAllocator<U>&) noexcept {}
    T* allocate(size_t count);
    void deallocate(T* block, size_t count) noexcept;
    template <typename U> bool operator==(const MemPoolAllocator<U>&) const noexcept { return true; }
};

// Calls that belong to an object and run later: at a time, from a frame, at chosen points of the player loop,
// once or repeatedly. A call whose object is gone is dropped at its due time; its clean-up still runs, so user
// data is never leaked. Main thread only.
class DelayedCallManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 98;

    DelayedCallManager(int label, ObjectCreationMode mode);
    // Drops the remaining calls without running callbacks or clean-ups.
    ~DelayedCallManager() override;

    // Ends every call (ClearAll), then leaves the manager context.
    void PrepareForDeletion() override;
    int GetClassIDVirtual() const override { return kClassID; }
    // No fields of its own: the stored type tree is the root typed as its base class.
    void VirtualTransferTypeTreeRead(TypeTreeReader& transfer) override;
    void VirtualTransferTypeTree(TypeTreeBuilder& transfer) override;

    // Schedules a call; the due time is the delay after the base time that the mode selects.
    void CallDelayed(DelayedCallback callback, int objectInstanceID, float delay, void* userData, float repeatRate,
                     DelayedCallCleanup cleanup, int mode);
    // Removes every call of the object with the callback that the match function (when given) accepts, then runs
    // their clean-ups. Callbacks may cancel any call, the one the running update visits next included.
    void CancelCallDelayed(int objectInstanceID, DelayedCallback callback, DelayedCallMatch match, void* matchData);
    void CancelCallDelayed2(int objectInstanceID, DelayedCallback callbackA, DelayedCallback callbackB);
    bool HasDelayedCall(int objectInstanceID, DelayedCallback callback, DelayedCallMatch match, void* matchData) const;
    // Runs the calls due at one point of the player loop. The managers' per-frame update stays as it is.
    using GameManager::Update;
    virtual void Update(int modeMask);
    // Runs the callbacks of live objects' calls with kDelayedCallRunOnClear, every clean-up, and frees all calls.
    void ClearAll();

    size_t GetCallCount() const { return m_Calls.size(); }

    static void RegisterClass();

private:
    using CallContainer = std::multiset<DelayedCall, std::less<DelayedCall>, MemPoolAllocator<DelayedCall>>;
    using CallIterator = CallContainer::iterator;

    struct RemovedCall
    {
        DelayedCallCleanup cleanup;
        void* userData;
    };
    template <typename Predicate> void RemoveCallsAndCleanUp(Predicate&& matches);
    void Erase(CallIterator call);

    CallContainer m_Calls;
    // The call the running update visits next; end() outside an update.
    CallIterator m_NextCall;
    int32_t m_CallCounter = 0;
};

// The manager of manager-context slot 8, or null.
DelayedCallManager* GetDelayedCallManager();

// Schedules on the context's manager; without one the clean-up runs at once and an error is reported.
void CallDelayed(DelayedCallback callback, Object* object, float delay, void* userData = nullptr,
                 float repeatRate = 0.0f, DelayedCallCleanup cleanup = nullptr, int mode = kDelayedCallInvoke);

// Destroys the object after the delay (mode 67, no user data). A null object schedules a call that is dropped.
void DestroyObjectDelayed(Object* object, float delay);
// The delayed call's work, also what DestroyImmediate runs: destruction with every check; the user data is unused.
void DelayedDestroyCallback(Object* object, void* userData);

// The process-wide pool of small container nodes ("mempoolalloc"), made on first use for the given block size;
// null for another block size or when it cannot be made.
void* AllocateFromMemPool(size_t size);
void FreeToMemPool(void* block);

template <typename T> T* MemPoolAllocator<T>::allocate(size_t count)
{
    void* block = count == 1 ? AllocateFromMemPool(sizeof(T)) : nullptr;
    if (!block)
        throw std::bad_alloc();
    return static_cast<T*>(block);
}

template <typename T> void MemPoolAllocator<T>::deallocate(T* block, size_t) noexcept
{
    FreeToMemPool(block);
}
