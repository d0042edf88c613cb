// The kit's call log, injected failures and live objects, and their control.

#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Platform/PhysicsKit/PhysicsKitInternal.h"
#include "Runtime/Foundation/Utilities/CallLog.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr size_t kMaxLogLines = size_t(1) << 16;
} // namespace

namespace physicskit {
KitState& State()
{
    static KitState* s_State = new KitState(); // objects may outlive any scope
    return *s_State;
}

std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

bool Enter(const char* method, const std::string& arguments)
{
    KitState& state = State();
    // Every step logs: a long run keeps only the newer half once the log is full.
    if (state.log.size() >= kMaxLogLines)
        state.log.erase(state.log.begin(), state.log.begin() + kMaxLogLines / 2);
    state.log.push_back(arguments.empty() ? std::string(method) : std::string(method) + " " + arguments);
    auto found = state.failures.find(method);
    if (found == state.failures.end())
        return false;
    if (found->second > 0 && --found->second == 0)
        state.failures.erase(found);
    return true;
}

void Refuse(PxErrorCode::Enum code, const char* method, const char* reason)
{
    ReportPhysicsKitError(code, Format("%s: %s", method, reason).c_str(), __FILE__, __LINE__);
}

bool EnterOrRefuse(const char* method, const std::string& arguments)
{
    if (!Enter(method, arguments))
        return true;
    Refuse(PxErrorCode::eINTERNAL_ERROR, method, "failed");
    return false;
}
} // namespace physicskit

using namespace physicskit;

void ResetPhysicsKitStandIn()
{
    State().log.clear();
    State().failures.clear();
}

const std::vector<std::string>& GetPhysicsKitCallLog()
{
    return State().log;
}

void ClearPhysicsKitCallLog()
{
    State().log.clear();
}

std::vector<std::string> FindPhysicsKitCalls(const std::string& prefix)
{
    return FindCallLogLines(State().log, prefix);
}

size_t CountPhysicsKitCalls(const std::string& prefix)
{
    return FindPhysicsKitCalls(prefix).size();
}

void FailPhysicsKitCall(const std::string& method, int times)
{
    State().failures[method] = times;
}

std::vector<std::string> ReportLivePhysicsKitObjects()
{
    std::vector<std::string> live;
    for (const PxBase* object : State().live)
        live.push_back(object->getConcreteTypeName());
    return live;
}

void ReportPhysicsKitError(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    PxFoundation* foundation = State().foundation;
    if (foundation && (foundation->getErrorLevel() & static_cast<PxU32>(code)))
        foundation->getErrorCallback().reportError(code, message, file, line);
}
