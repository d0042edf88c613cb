#pragma once

#include "Runtime/Foundation/Logging/LogTypes.h"

// Forwards reported messages to the scripts' log event. The scripting runtime fills the handler when it starts;
// until then (and without a managed log handler) forwarding does nothing.
struct ScriptingLogHandler
{
    // True while the runtime is running and its managed log handler is set up.
    bool (*isReady)();
    void (*invoke)(const EngineString& message, const EngineString& stackTrace, LogType type);
};

void SetScriptingLogHandler(const ScriptingLogHandler* handler);

// true registers the forwarder as a log-message callback (once); false removes it.
void SetLogCallbackDefined(bool defined);
