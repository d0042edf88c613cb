#include "Runtime/Mono/InternalCalls.h"

#include "Runtime/Foundation/Utilities/CallbackArray.h"
#include "Runtime/Mono/CoreScriptBindings.h"

namespace {
CallbackArray<InternalCallRegistration> g_InternalCallRegistrations;

// The core families, in registration order; module families follow through AddInternalCallRegistration.
const InternalCallRegistration kCoreBindingFamilies[] = {
    &RegisterComponentTransformBindings,
    &RegisterTransformPositionBindings,
    &RegisterDebugLogHandlerBindings,
    &RegisterApplicationQuitBindings,
};
} // namespace

void AddInternalCallRegistration(InternalCallRegistration registration)
{
    g_InternalCallRegistrations.Register(registration);
}

void RegisterAllInternalCalls()
{
    for (InternalCallRegistration family : kCoreBindingFamilies)
        family();
    g_InternalCallRegistrations.Invoke();
}
