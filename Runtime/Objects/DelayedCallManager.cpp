#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"

#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/TransferSlots.h"

#include <limits>

namespace {
constexpr uint32_t kMemPoolBubbleSize = 32768;
constexpr uint32_t kMemPoolAlignment = 16;

BlockPool* g_MemPool = nullptr;

BlockPool* GetMemPool(size_t blockSize)
{
    if (!g_MemPool) {
        g_MemPool = NewWithLabel<BlockPool>(kMemPoolAlloc, false, "mempoolalloc", static_cast<uint32_t>(blockSize),
                                            kMemPoolBubbleSize, kMemPoolAlloc, kMemPoolAlignment);
        // Released with the other pools at shutdown once the list exists; before that this file keeps it.
        if (g_MemPool && GetRegisteredBlockPools())
            RegisterBlockPool(g_MemPool);
    }
    return g_MemPool;
}

// The base time of a new call: the fixed-step clock for fixed-step calls, the earlier of the clocks for calls
// that also run after Update, the current time otherwise.
double BaseTimeForMode(const TimeManagerView& time, int mode)
{
    if ((mode & kDelayedCallAfterUpdate) != 0) {
        const double fixedTime =
            (mode & kDelayedCallFixedStep) != 0 ? time.GetFixedTime() : std::numeric_limits<double>::max();
        const double frameTime = time.GetFrameTime();
        return fixedTime < frameTime ? fixedTime : frameTime;
    }
    if ((mode & kDelayedCallFixedStep) != 0)
        return time.GetFixedTime();
    return time.GetCurTime();
}

} // namespace

void DelayedDestroyCallback(Object* object, void*)
{
    DestroyObjectWithChecks(object, false);
}

void* AllocateFromMemPool(size_t size)
{
    BlockPool* pool = GetMemPool(size);
    return pool ? pool->AllocateSized(size) : nullptr;
}

void FreeToMemPool(void* block)
{
    if (g_MemPool)
        g_MemPool->Free(block);
}

DelayedCallManager::DelayedCallManager(int label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NextCall(m_Calls.end())
{
}

DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::PrepareForDeletion()
{
    ClearAll();
    GlobalGameManager::PrepareForDeletion();
}

void DelayedCallManager::VirtualTransferTypeTreeRead(TypeTreeReader& transfer)
{
    if (transfer.BeginTransfer("Base", "GlobalGameManager", nullptr, true) != 0)
        transfer.EndTransfer();
}

void DelayedCallManager::VirtualTransferTypeTree(TypeTreeBuilder& transfer)
{
    transfer.BeginTransfer("Base", "GlobalGameManager", this, 0);
    transfer.EndTransfer();
}

void DelayedCallManager::RegisterClass()
{
    RegisterDerivedClass<DelayedCallManager, GlobalGameManager>("DelayedCallManager", false);
}

void DelayedCallManager::CallDelayed(DelayedCallback callback, int objectInstanceID, float delay, void* userData,
                                     float repeatRate, DelayedCallCleanup cleanup, int mode)
{
    const TimeManagerView& time = GetTimeManager();
    DelayedCall call;
    call.time = static_cast<double>(delay) + BaseTimeForMode(time, mode);
    call.frame = (mode & kDelayedCallNextFrame) != 0 ? time.GetFrameCount() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.object = objectInstanceID;
    call.mode = mode;
    call.timeStamp = m_CallCounter;
    // A multiset inserts after the calls of equal time, so they run in the order they were scheduled. Most calls
    // are due no earlier than every scheduled one (a coroutine's next step): the end hint then spares the search.
    m_Calls.insert(m_Calls.end(), call);
}

void DelayedCallManager::Erase(CallIterator call)
{
    if (call == m_NextCall)
        ++m_NextCall;
    m_Calls.erase(call);
}

template <typename Predicate> void DelayedCallManager::RemoveCallsAndCleanUp(Predicate&& matches)
{
    // Clean-ups run after every matching call is out, so that one may cancel further calls itself.
    dynamic_array<RemovedCall> removed(kMemTempAlloc);
    for (CallIterator call = m_Calls.begin(); call != m_Calls.end();) {
        CallIterator current = call++;
        if (!matches(*current))
            continue;
        removed.push_back(RemovedCall{current->cleanup, current->userData});
        Erase(current);
    }
    for (const RemovedCall& call : removed)
        if (call.cleanup)
            call.cleanup(call.userData);
}

void DelayedCallManager::CancelCallDelayed(int objectInstanceID, DelayedCallback callback, DelayedCallMatch match,
                                           void* matchData)
{
    RemoveCallsAndCleanUp([&](const DelayedCall& call) {
        return call.object == objectInstanceID && call.callback == callback &&
               (!match || match(call.userData, matchData));
    });
}

void DelayedCallManager::CancelCallDelayed2(int objectInstanceID, DelayedCallback callbackA, DelayedCallback callbackB)
{
    RemoveCallsAndCleanUp([&](const DelayedCall& call) {
        return call.object == objectInstanceID && (call.callback == callbackA || call.callback == callbackB);
    });
}

bool DelayedCallManager::HasDelayedCall(int objectInstanceID, DelayedCallback callback, DelayedCallMatch match,
                                        void* matchData) const
{
    for (const DelayedCall& call : m_Calls)
        if (call.object == objectInstanceID && call.callback == callback && (!match || match(call.userData, matchData)))
            return true;
    return false;
}

void DelayedCallManager::Update(int modeMask)
{
    const TimeManagerView& time = GetTimeManager();
    const double now = time.GetCurTime();
    const int32_t frame = time.GetFrameCount();
    ++m_CallCounter;

    CallIterator call = m_Calls.begin();
    while (call != m_Calls.end() && call->time <= now) {
        m_NextCall = std::next(call);
        const bool allowed = (call->mode & modeMask) != 0 && call->timeStamp != m_CallCounter && call->frame <= frame;
        if (allowed) {
            const DelayedCall current = *call;
            Object* object = FindObjectInInstanceIDMap(current.object);
            if (!object) {
                Erase(call);
                if (current.cleanup)
                    current.cleanup(current.userData);
            } else if (current.repeat) {
                DelayedCall next = current;
                next.time += current.repeatRate;
                if ((current.mode & kDelayedCallNextFrame) != 0)
                    next.frame = frame + 1;
                m_Calls.insert(next);
                Erase(call);
                current.callback(object, current.userData);
            } else {
                Erase(call);
                current.callback(object, current.userData);
                if (current.cleanup)
                    current.cleanup(current.userData);
            }
        }
        call = m_NextCall;
    }
    m_NextCall = m_Calls.end();
}

void DelayedCallManager::ClearAll()
{
    // Calls scheduled or cancelled by the callbacks below touch m_Calls, never the set being ended; calls made
    // meanwhile are ended by the next pass.
    while (!m_Calls.empty()) {
        CallContainer ending;
        ending.swap(m_Calls);
        m_NextCall = m_Calls.end();
        for (const DelayedCall& call : ending) {
            if ((call.mode & kDelayedCallRunOnClear) != 0)
                if (Object* object = FindObjectInInstanceIDMap(call.object))
                    call.callback(object, call.userData);
            if (call.cleanup)
                call.cleanup(call.userData);
        }
    }
}

DelayedCallManager* GetDelayedCallManager()
{
    // By type, as the scripting manager look-up: a row of another class never reaches the slot's users.
    return dynamic_cast<DelayedCallManager*>(ManagerContext::Get().GetManager(ManagerContext::kDelayedCallManager));
}

void CallDelayed(DelayedCallback callback, Object* object, float delay, void* userData, float repeatRate,
                 DelayedCallCleanup cleanup, int mode)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (!manager) {
        ReportMessage("CallDelayed: no DelayedCallManager exists; the call is dropped.", 0, "", __LINE__, kReportError);
        if (cleanup)
            cleanup(userData);
        return;
    }
    manager->CallDelayed(callback, object ? object->GetInstanceID() : 0, delay, userData, repeatRate, cleanup, mode);
}

void DestroyObjectDelayed(Object* object, float delay)
{
    CallDelayed(&DelayedDestroyCallback, object, delay, nullptr, 0.0f, nullptr, kDelayedCallDestroy);
}

