#include "Runtime/UI/CanvasBatchIntermediateRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/Canvas.h"

#include <mutex>
#include <new>
#include <vector>

namespace {
// Freed blocks of renderers, reused by the next ones. Renderers are made and deleted on the main thread; the lock
// only keeps a stray deletion elsewhere from corrupting the list.
struct CanvasRendererBlockPool
{
    std::mutex lock;
    std::vector<void*> blocks;
    bool open = true;
};

CanvasRendererBlockPool& BlockPool()
{
    static CanvasRendererBlockPool pool;
    return pool;
}
} // namespace

void* CanvasBatchIntermediateRenderer::operator new(std::size_t size)
{
    // The class is final, so every block has this size.
    if (size == sizeof(CanvasBatchIntermediateRenderer)) {
        CanvasRendererBlockPool& pool = BlockPool();
        std::lock_guard<std::mutex> guard(pool.lock);
        if (!pool.blocks.empty()) {
            void* block = pool.blocks.back();
            pool.blocks.pop_back();
            return block;
        }
    }
    void* block = ORBEL_MALLOC(kMemRenderer, size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void CanvasBatchIntermediateRenderer::operator delete(void* block, std::size_t size)
{
    if (!block)
        return;
    if (size == sizeof(CanvasBatchIntermediateRenderer)) {
        CanvasRendererBlockPool& pool = BlockPool();
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.open) {
            pool.blocks.push_back(block);
            return;
        }
    }
    ORBEL_FREE(kMemRenderer, block);
}

void CanvasBatchIntermediateRenderer::ReleasePool()
{
    CanvasRendererBlockPool& pool = BlockPool();
    std::vector<void*> blocks;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        blocks.swap(pool.blocks);
        pool.open = false;
    }
    for (void* block : blocks)
        ORBEL_FREE(kMemRenderer, block);
}

int CanvasBatchIntermediateRenderer::GetPooledCount()
{
    CanvasRendererBlockPool& pool = BlockPool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return static_cast<int>(pool.blocks.size());
}

CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create(const CreateArgs& args)
{
    RendererNodeScene* scene = GetRendererNodeScene();
    if (!args.canvas || (!args.camera && !scene))
        return nullptr;
    {
        // Reopens the pool after a clean-up (a new engine run in the same process).
        CanvasRendererBlockPool& pool = BlockPool();
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.open = true;
    }
    auto* renderer = new CanvasBatchIntermediateRenderer();
    renderer->Initialize(args.matrix, AABB(args.boundsCenter, args.boundsExtent),
                         PPtr<Material>(args.materialInstanceID), args.layer, args.castShadows, args.receiveShadows);
    renderer->m_Order = args.order;
    renderer->m_BatchGeneration = args.canvas->GetBatchData().generation;

    renderer->m_Canvas = args.canvas;
    CanvasBatchIntermediateRenderer*& head = args.canvas->GetIntermediateRendererList();
    renderer->m_NextInCanvas = head;
    if (head)
        head->m_PreviousInCanvas = renderer;
    head = renderer;

    if (args.camera)
        args.camera->AddIntermediateRenderer(renderer, renderer->GetLayer(), renderer->m_WorldAABB);
    else
        scene->AddIntermediateRenderer(renderer, renderer->GetLayer(), renderer->m_WorldAABB);
    return renderer;
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    UnlinkFromCanvas();
    for (SubBatch& subBatch : m_SubBatches)
        if (subBatch.properties)
            subBatch.properties->Release();
}

void CanvasBatchIntermediateRenderer::UnlinkFromCanvas()
{
    if (!m_Canvas)
        return;
    if (m_PreviousInCanvas)
        m_PreviousInCanvas->m_NextInCanvas = m_NextInCanvas;
    else
        m_Canvas->GetIntermediateRendererList() = m_NextInCanvas;
    if (m_NextInCanvas)
        m_NextInCanvas->m_PreviousInCanvas = m_PreviousInCanvas;
    m_PreviousInCanvas = m_NextInCanvas = nullptr;
    m_Canvas = nullptr;
}

void CanvasBatchIntermediateRenderer::UnlinkAll(CanvasBatchIntermediateRenderer*& head)
{
    while (head)
        head->UnlinkFromCanvas();
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBufferRange& range, const ShaderPropertySheet* properties)
{
    ShaderPropertySheet* copy = nullptr;
    if (properties) {
        copy = ShaderPropertySheet::Create(kMemRenderer);
        copy->CopyFrom(*properties);
    }
    m_SubBatches.push_back(SubBatch{range, copy});
}

void CanvasBatchIntermediateRenderer::Render(int, const ShaderChannelMap* channels, ShaderPassContext&)
{
    GfxDevice* device = GetGfxDevice();
    if (!m_Canvas || !channels || !device)
        return;
    // A fill job may still be writing the buffers. A device reset releases them; a script-requested render
    // rebuilds the batches, and the saved ranges may then lie past the end of the new, smaller buffers.
    m_Canvas->CompleteBatchJobs();
    const CanvasBatchData& data = m_Canvas->GetBatchData();
    if (data.generation != m_BatchGeneration)
        return;
    for (const SubBatch& subBatch : m_SubBatches)
        DrawCanvasSubBatch(*device, data, subBatch.range, subBatch.properties, *channels);
}

void DrawCanvasSubBatch(GfxDevice& device, const CanvasBatchData& data, const DrawBufferRange& range,
                        const ShaderPropertySheet* properties, const ShaderChannelMap& channels)
{
    if (!data.vertexBuffer || !data.indexBuffer)
        return;
    VertexStreamSource stream;
    stream.buffer = data.vertexBuffer;
    stream.stride = static_cast<uint32_t>(data.vertexStride);
    if (properties)
        device.SetPerDrawProperties(*properties);
    device.DrawBufferRanges(data.indexBuffer, &stream, 1, &range, 1, data.vertexDeclaration, channels);
}
