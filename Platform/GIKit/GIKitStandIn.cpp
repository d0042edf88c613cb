// The kit's journal, injected failures and allocator, and their control.

#include "Platform/GIKit/GIKitStandIn.h"
#include "Platform/GIKit/GIKitInternal.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/CallLog.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {
// Kit calls come from the loading thread and the workers: one lock over the journal and the failures.
struct KitState
{
    std::mutex lock;
    std::vector<std::string> log;
    std::map<std::string, int, std::less<>> failures;
    std::atomic<bool> anyFailure{false};
};

KitState& State()
{
    static KitState* s_State = new KitState(); // kit objects may outlive any scope
    return *s_State;
}

std::atomic<size_t> s_LiveAllocations{0};
Geo::AnsiAllocator* s_GlobalAllocator = nullptr;

// Takes one injected failure of the method; the caller holds the lock.
bool TakeFailure(KitState& state, const char* method)
{
    auto found = state.failures.find(std::string_view(method));
    if (found == state.failures.end())
        return false;
    if (found->second > 0 && --found->second == 0)
        state.failures.erase(found);
    state.anyFailure = !state.failures.empty();
    return true;
}
} // namespace

namespace gikit {
bool Enter(const char* method, const std::string& arguments)
{
    KitState& state = State();
    std::lock_guard guard(state.lock);
    AppendCallLogLine(state.log, arguments.empty() ? std::string(method) : std::string(method) + " " + arguments);
    return TakeFailure(state, method);
}

bool ShouldFailQuietly(const char* method)
{
    KitState& state = State();
    if (!state.anyFailure)
        return false;
    std::lock_guard guard(state.lock);
    if (!TakeFailure(state, method))
        return false;
    AppendCallLogLine(state.log, std::string(method) + " failed");
    return true;
}

void ReportKitError(const char* message)
{
    ORBEL_ERROR(message);
}

void ReportKitWarning(const char* message)
{
    ORBEL_WARNING(message);
}
} // namespace gikit

namespace Geo {
void* AnsiAllocator::Allocate(size_t size, size_t alignment)
{
    if (gikit::ShouldFailQuietly("Geo::AnsiAllocator::Allocate"))
        return nullptr;
    void* block = AllocateWithOptions(size ? size : 1, alignment < 16 ? 16 : alignment, m_Label,
                                      kMemoryOptionsReturnNullOnFailure, "", __LINE__);
    if (block)
        ++s_LiveAllocations;
    return block;
}

void AnsiAllocator::Free(void* block)
{
    if (!block)
        return;
    --s_LiveAllocations;
    FreeWithLabel(block, m_Label);
}

void SetGlobalAllocator(AnsiAllocator* allocator)
{
    s_GlobalAllocator = allocator;
}

AnsiAllocator& GetGlobalAllocator()
{
    static AnsiAllocator s_Default(kMemGI);
    return s_GlobalAllocator ? *s_GlobalAllocator : s_Default;
}

void* GeoAlignedMalloc(size_t size, size_t alignment)
{
    return GetGlobalAllocator().Allocate(size, alignment);
}

void GeoAlignedFree(void* block)
{
    GetGlobalAllocator().Free(block);
}
} // namespace Geo

namespace {
std::mutex g_HoldLock;
std::condition_variable g_HoldChanged;
bool g_Held = false;
} // namespace

void HoldGIKitUpdates(bool hold)
{
    std::lock_guard<std::mutex> guard(g_HoldLock);
    g_Held = hold;
    g_HoldChanged.notify_all();
}

void gikit::WaitWhileUpdatesHeld()
{
    std::unique_lock<std::mutex> lock(g_HoldLock);
    g_HoldChanged.wait(lock, [] { return !g_Held; });
}

void ResetGIKitStandIn()
{
    HoldGIKitUpdates(false);
    KitState& state = State();
    std::lock_guard guard(state.lock);
    state.log.clear();
    state.failures.clear();
    state.anyFailure = false;
}

const std::vector<std::string>& GetGIKitCallLog()
{
    return State().log;
}

void ClearGIKitCallLog()
{
    std::lock_guard guard(State().lock);
    State().log.clear();
}

std::vector<std::string> FindGIKitCalls(const std::string& prefix)
{
    std::lock_guard guard(State().lock);
    return FindCallLogLines(State().log, prefix);
}

size_t CountGIKitCalls(const std::string& prefix)
{
    return FindGIKitCalls(prefix).size();
}

void FailGIKitCall(const std::string& method, int times)
{
    if (times == 0)
        return;
    KitState& state = State();
    std::lock_guard guard(state.lock);
    state.failures[method] = times;
    state.anyFailure = true;
}

size_t CountLiveGIKitAllocations()
{
    return s_LiveAllocations;
}
