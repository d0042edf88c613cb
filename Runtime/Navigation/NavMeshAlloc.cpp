#include "Runtime/Navigation/NavMeshAlloc.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

namespace {
constexpr size_t kNavAlignment = 16;

void* DefaultAlloc(size_t size)
{
    return AllocateWithOptions(size, kNavAlignment, kMemAI, kMemoryOptionsReturnNullOnFailure, __FILE__, __LINE__);
}

void* DefaultRealloc(void* block, size_t size)
{
    return ReallocateWithLabel(block, size, kNavAlignment, kMemAI, kMemoryOptionsReturnNullOnFailure, __FILE__,
                               __LINE__);
}

void DefaultFree(void* block)
{
    FreeWithLabel(block, kMemAI);
}

void* DefaultTempAlloc(size_t size)
{
    return AllocateWithOptions(size, kNavAlignment, kMemTempAlloc, kMemoryOptionsReturnNullOnFailure, __FILE__,
                               __LINE__);
}

void DefaultTempFree(void* block)
{
    FreeWithLabel(block, kMemTempAlloc);
}

constexpr NavMeshAllocHooks kDefaultHooks = {&DefaultAlloc, &DefaultRealloc, &DefaultFree, &DefaultTempAlloc,
                                             &DefaultTempFree};
NavMeshAllocHooks g_NavHooks = kDefaultHooks;
} // namespace

const NavMeshAllocHooks& GetDefaultNavMeshAllocHooks()
{
    return kDefaultHooks;
}

void SetNavMeshAllocHooks(const NavMeshAllocHooks* hooks)
{
    g_NavHooks = hooks ? *hooks : kDefaultHooks;
}

void* NavAlloc(size_t size)
{
    return g_NavHooks.alloc(size);
}

void* NavRealloc(void* block, size_t size)
{
    return g_NavHooks.realloc(block, size);
}

void NavFree(void* block)
{
    if (block)
        g_NavHooks.free(block);
}

void* NavTempAlloc(size_t size)
{
    return g_NavHooks.tempAlloc(size);
}

void NavTempFree(void* block)
{
    if (block)
        g_NavHooks.tempFree(block);
}
