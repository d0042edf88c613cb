#include "Runtime/Mono/MonoEntryPoints.h"

#include "Platform/Win32/FatalError.h"
#include "Runtime/Foundation/Utilities/LibrarySymbol.h"
#include "Runtime/Mono/MonoShim.h"

MonoEntryPoints g_MonoEntryPoints;
void* g_MonoLibrary = nullptr;

namespace {
// The library's own export wins; the engine's implementation fills in only what the library lacks.
template <typename Function> bool ResolveEntryPoint(void* library, const char* name, Function& function)
{
    void* address = GetLibrarySymbol(library, name);
    if (!address)
        address = FindMonoShimEntryPoint(name);
    function = reinterpret_cast<Function>(address);
    if (!address)
        AddErrorDetails("mono: function %s not found", name);
    return address != nullptr;
}
} // namespace

bool ResolveMonoEntryPoints(void* library)
{
    ResolveMonoShimSupport(library);
    bool allFound = true;
    MonoEntryPoints& table = g_MonoEntryPoints;
#define MONO_ENTRY(name) allFound &= ResolveEntryPoint(library, #name, table.name);
#define MONO_TYPED_ENTRY(name, returnType, parameters) MONO_ENTRY(name)
#define MONO_SHIMMED_ENTRY(name, returnType, parameters) MONO_ENTRY(name)
#include "Runtime/Mono/MonoEntryPointList.h"
#undef MONO_ENTRY
#undef MONO_TYPED_ENTRY
#undef MONO_SHIMMED_ENTRY
    return allFound;
}

void ClearMonoEntryPoints()
{
    g_MonoEntryPoints = MonoEntryPoints();
    ClearMonoShimState();
}
