#pragma once

#include <cstddef>

// The five allocation hooks every block of the mesh, its queries and the crowd goes through. They are installed
// together; the defaults allocate under "AI" (the temporary pair under "TempAlloc"), 16-byte aligned, and give
// null instead of reporting when memory runs out.
struct NavMeshAllocHooks
{
    void* (*alloc)(size_t size);
    void* (*realloc)(void* block, size_t size); // null on failure, the old block stays
    void (*free)(void* block);
    void* (*tempAlloc)(size_t size);
    void (*tempFree)(void* block);
};

const NavMeshAllocHooks& GetDefaultNavMeshAllocHooks();
// Installs all five hooks (null restores the defaults); only while no mesh exists.
void SetNavMeshAllocHooks(const NavMeshAllocHooks* hooks);

void* NavAlloc(size_t size);
void* NavRealloc(void* block, size_t size);
void NavFree(void* block);
void* NavTempAlloc(size_t size);
void NavTempFree(void* block);
