#pragma once

#include <cstddef>

// The C heap's settings the player makes once at start-up, before any thread starts. The engine's own allocators
// are not affected; the libraries' allocations (the GL driver's above all) are.

// Free memory at the top of a heap is given back only beyond this: the GL driver allocates and frees a block of
// some tens of kilobytes per draw on the render thread, and with the C library's default (128 KiB) each free gave
// the pages back and the next draw faulted them in and cleared them again. Each heap may keep up to this much.
inline constexpr size_t kPlayerHeapTrimThreshold = size_t(64) << 20;
// Blocks from this size up are mapped for themselves. Fixed, as setting the trim threshold stops the library from
// raising it as large blocks come and go.
inline constexpr size_t kPlayerHeapMmapThreshold = size_t(32) << 20;

// Bounds the heaps, and sets the two thresholds above unless the environment sets that one itself
// (GLIBC_TUNABLES' glibc.malloc.<name>, or the older MALLOC_<NAME>_ variable); MALLOC_ARENA_MAX decides the heaps.
void ConfigurePlayerCHeap();

// Whether the environment sets the tunable itself: "trim_threshold" in GLIBC_TUNABLES (colon-separated
// name=value pairs) or the legacy variable's value, either may be null.
bool EnvironmentSetsHeapTunable(const char* tunables, const char* legacyValue, const char* name);
