#include "Runtime/Terrain/QuadTreeNodeRenderer.h"

#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Terrain/TerrainRenderer.h"

#include <memory>
#include <new>

namespace {
constexpr uint32_t kQuadTreeNodePoolBubbleSize = 6400;

struct QuadTreeNodePool
{
    std::unique_ptr<BlockPool> pool;
    size_t live = 0;
};

// Made on first use and kept for the process: patch renderers may sit in a camera's list past any one module's
// shutdown step, even into the process's own teardown, and the pool must still take their blocks back.
QuadTreeNodePool& GetQuadTreeNodePool()
{
    static QuadTreeNodePool* pool = [] {
        auto* made = new QuadTreeNodePool;
        made->pool = std::make_unique<BlockPool>(false, "QuadTreeNodeRenderer", uint32_t(sizeof(QuadTreeNodeRenderer)),
                                                 kQuadTreeNodePoolBubbleSize, kMemTerrain, 16);
        return made;
    }();
    return *pool;
}
} // namespace

void* QuadTreeNodeRenderer::operator new(size_t size)
{
    QuadTreeNodePool& pool = GetQuadTreeNodePool();
    void* block = pool.pool->AllocateSized(size);
    if (!block)
        throw std::bad_alloc();
    ++pool.live;
    return block;
}

void QuadTreeNodeRenderer::operator delete(void* block)
{
    if (!block)
        return;
    QuadTreeNodePool& pool = GetQuadTreeNodePool();
    pool.pool->Free(block);
    --pool.live;
}

size_t QuadTreeNodeRenderer::GetLiveCount()
{
    return GetQuadTreeNodePool().live;
}

TerrainRenderer* QuadTreeNodeRenderer::GetTerrainRenderer() const
{
    return TerrainRenderer::FindLive(m_RendererSerial);
}

void QuadTreeNodeRenderer::Render(int, const ShaderChannelMap* channels, ShaderPassContext&)
{
    TerrainRenderer* renderer = GetTerrainRenderer();
    if (channels && renderer)
        renderer->DrawPatch(m_NodeIndex, *channels);
}
