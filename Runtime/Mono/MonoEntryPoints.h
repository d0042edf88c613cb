#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/MonoTypes.h"

// One function pointer per runtime entry point, named as the runtime exports it. All null before LoadMono and
// after UnloadMono; every runtime call of the engine goes through this table.
struct MonoEntryPoints
{
#define MONO_ENTRY(name) decltype(&::name) name = nullptr;
#define MONO_TYPED_ENTRY(name, returnType, parameters) returnType(*name) parameters = nullptr;
#define MONO_SHIMMED_ENTRY(name, returnType, parameters) returnType(*name) parameters = nullptr;
#include "Runtime/Mono/MonoEntryPointList.h"
#undef MONO_ENTRY
#undef MONO_TYPED_ENTRY
#undef MONO_SHIMMED_ENTRY
};

extern MonoEntryPoints g_MonoEntryPoints;
// The table, as every runtime call of the engine reads it.
inline MonoEntryPoints& Mono()
{
    return g_MonoEntryPoints;
}
// The library the table was resolved from; null when none is loaded.
extern void* g_MonoLibrary;

constexpr int kMonoEntryPointCount = static_cast<int>(sizeof(MonoEntryPoints) / sizeof(void*));

// Resolves every entry point from the library by name; a name the library lacks takes the engine's own
// implementation when there is one. Each name found nowhere appends "mono: function <name> not found" to the
// fatal-error details; resolution goes on, and the answer is false when any was missing.
bool ResolveMonoEntryPoints(void* library);
// Sets every entry to null.
void ClearMonoEntryPoints();

// The engine's own implementation of an extension entry point, null when the name has none. Tests use it to
// see which implementation an entry took.
void* FindMonoShimEntryPoint(const char* name);
