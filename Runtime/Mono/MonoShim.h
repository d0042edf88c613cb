#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/MonoTypes.h"

// The engine's own forms of the extension entry points that Debian's runtime lacks, built on the runtime's public
// interface. They reach the runtime through MonoEntryPoints and a few further public exports resolved here.

// Resolves those further exports from the library (each may be missing; the shim then takes its fallback).
void ResolveMonoShimSupport(void* library);
// Forgets the support exports and every piece of state the shim keeps (class user data, host name).
void ClearMonoShimState();

// The native-library finder the engine installed through mono_set_find_plugin_callback (the runtime has no such
// hook): the fallback loader asks it first. Null when none is installed.
MonoFindPluginCallback GetShimFindPluginCallback();

// What the shim recorded from the start sequence, for the loader's tests.
const char* GetMonoShimEmbeddingHostName();

// A native entry point that calls the managed method directly (this, then the arguments, then an exception out
// pointer), without the runtime's generic invoke and its per-call lookups; null when the runtime has none.
void* GetMonoMethodUnmanagedThunk(MonoMethod* method);
// The method of compiled code found in the runtime's code table; null when unknown.
MonoMethod* GetMonoJitInfoMethod(MonoJitInfo* info);

// Makes the runtime tell the engine which thread runs its finalizers (through its profiler interface, installed
// once per process); false when the runtime lacks that interface.
bool WatchMonoFinalizerThread();
// True on the thread the runtime runs finalizers on, once it has started a batch of them.
bool IsMonoFinalizerThread();
// The object's ToString text; empty when it cannot be had.
EngineString GetMonoObjectText(MonoObject* object);
