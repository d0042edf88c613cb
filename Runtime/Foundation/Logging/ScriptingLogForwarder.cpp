#include "Runtime/Foundation/Logging/ScriptingLogForwarder.h"

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"

#include <atomic>

namespace {
// Reports arrive on any thread.
std::atomic<const ScriptingLogHandler*> g_ScriptingLogHandler{nullptr};
bool g_ForwarderRegistered = false;

void ForwardToScripts(const EngineString& message, const EngineString& stackTrace, LogType type, bool)
{
    const ScriptingLogHandler* handler = g_ScriptingLogHandler.load(std::memory_order_acquire);
    if (!handler || !handler->isReady || !handler->invoke || !handler->isReady())
        return;
    handler->invoke(message, stackTrace, type);
}
} // namespace

void SetScriptingLogHandler(const ScriptingLogHandler* handler)
{
    g_ScriptingLogHandler.store(handler, std::memory_order_release);
}

void SetLogCallbackDefined(bool defined)
{
    if (defined == g_ForwarderRegistered)
        return;
    CallbackArray<LogMessageCallback>& callbacks = EngineEventCallbacks::Get().logMessage;
    if (defined)
        g_ForwarderRegistered = callbacks.Register(ForwardToScripts);
    else
        callbacks.Unregister(ForwardToScripts);
    if (!defined)
        g_ForwarderRegistered = false;
}
