#include "Runtime/Animation/Director/PlayableConnections.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cmath>

PlayableConnectionPool& GetPlayableConnectionPool()
{
    static PlayableConnectionPool pool;
    return pool;
}

namespace {
bool IsSizeClass(int sizeClass)
{
    return sizeClass >= 0 && sizeClass < kPlayableConnectionSizeClasses;
}

PlayableConnections* NewBlock(int sizeClass)
{
    PlayableConnections* block = NewWithLabel<PlayableConnections>(kMemDirector);
    if (!block)
        return nullptr;
    block->sizeClass = sizeClass;
    block->inputs.reserve(PlayableConnectionCapacity(sizeClass));
    block->outputs.reserve(PlayableConnectionCapacity(sizeClass));
    return block;
}

PlayableConnections* PopFree(AtomicStack& list)
{
    return reinterpret_cast<PlayableConnections*>(list.Pop());
}
} // namespace

PlayableConnections* AcquireConnections(int sizeClass)
{
    if (!IsSizeClass(sizeClass))
        return nullptr;
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    PlayableConnections* block = PopFree(pool.freeLists[sizeClass]);
    if (!block) {
        block = NewBlock(sizeClass);
        if (!block)
            return nullptr;
        pool.created[sizeClass].fetch_add(1);
        pool.grew.store(1);
    }
    pool.inUse[sizeClass].fetch_add(1);
    block->inputs.resize_uninitialized(0);
    block->outputs.resize_uninitialized(0);
    return block;
}

PlayableConnections* GrowConnections(PlayableConnections* block)
{
    if (block->sizeClass == kPlayableConnectionSizeClasses - 1) {
        block->inputs.reserve(block->inputs.capacity() * 2);
        block->outputs.reserve(block->outputs.capacity() * 2);
        return block;
    }
    PlayableConnections* grown = AcquireConnections(block->sizeClass + 1);
    if (!grown)
        return nullptr;
    grown->inputs.assign(block->inputs.begin(), block->inputs.end());
    grown->outputs.assign(block->outputs.begin(), block->outputs.end());
    ReleaseConnections(block);
    return grown;
}

void ReleaseConnections(PlayableConnections* block)
{
    if (!block)
        return;
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    pool.inUse[block->sizeClass].fetch_sub(1);
    pool.freeLists[block->sizeClass].Push(&block->freeLink);
}

void PrewarmConnections()
{
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    if (!pool.grew.load())
        return;
    for (int sizeClass = 0; sizeClass < kPlayableConnectionSizeClasses; ++sizeClass) {
        const int32_t created = pool.created[sizeClass].load();
        if (created <= 0 || !pool.freeLists[sizeClass].IsEmpty())
            continue;
        const int32_t count = static_cast<int32_t>(std::floor(static_cast<float>(created) * pool.growthFactor));
        for (int32_t i = 0; i < count; ++i) {
            PlayableConnections* block = NewBlock(sizeClass);
            if (!block)
                break;
            pool.created[sizeClass].fetch_add(1);
            pool.freeLists[sizeClass].Push(&block->freeLink);
        }
    }
    pool.grew.store(0);
}

void FreePooledConnections()
{
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    for (int sizeClass = 0; sizeClass < kPlayableConnectionSizeClasses; ++sizeClass) {
        while (PlayableConnections* block = PopFree(pool.freeLists[sizeClass])) {
            pool.created[sizeClass].fetch_sub(1);
            DeleteWithLabel(block, kMemDirector);
        }
    }
}
