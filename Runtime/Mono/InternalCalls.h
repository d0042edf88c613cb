#pragma once

// The bindings' internal-call registration: the core families in their fixed order (ScriptingBindings.h), then
// the routines that modules added, in registration order. Runs once when the runtime starts, before any script.
using InternalCallRegistration = void (*)();

void AddInternalCallRegistration(InternalCallRegistration registration);
void RegisterAllInternalCalls();
