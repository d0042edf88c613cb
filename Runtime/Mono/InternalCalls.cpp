#include "Runtime/Mono/InternalCalls.h"

#include "Runtime/Foundation/Utilities/CallbackArray.h"

namespace {
CallbackArray<InternalCallRegistration> g_InternalCallRegistrations;
}

void AddInternalCallRegistration(InternalCallRegistration registration)
{
    g_InternalCallRegistrations.Register(registration);
}

void RegisterAllInternalCalls()
{
    g_InternalCallRegistrations.Invoke();
}
