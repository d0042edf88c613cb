#pragma once

// The bindings' internal-call registration routines, run in registration order when the runtime starts, before
// any script runs. Each enters its family of internal calls with mono_add_internal_call.
using InternalCallRegistration = void (*)();

void AddInternalCallRegistration(InternalCallRegistration registration);
void RegisterAllInternalCalls();
