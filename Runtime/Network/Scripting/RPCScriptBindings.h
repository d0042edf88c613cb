#pragma once

// Enters the internal calls of scripts' remote calls, network instantiation and destruction and view-ID ownership
// into the scripting runtime, and installs the runtime's host for remote calls.
void RegisterRPCScriptBindings();
