#pragma once

// The engine's own forms of the extension entry points that Debian's runtime lacks, built on the runtime's public
// interface. They reach the runtime through MonoEntryPoints and a few further public exports resolved here.

// Resolves those further exports from the library (each may be missing; the shim then takes its fallback).
void ResolveMonoShimSupport(void* library);
// Forgets the support exports and every piece of state the shim keeps (class user data, host name).
void ClearMonoShimState();

// What the shim recorded from the start sequence, for the loader's tests.
const char* GetMonoShimEmbeddingHostName();
