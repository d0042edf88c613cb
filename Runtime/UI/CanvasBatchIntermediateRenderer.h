#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Renderers/IntermediateRenderer.h"

#include <cstddef>
#include <cstdint>

class Camera;
class Canvas;
class GfxDevice;
struct CanvasBatchData;
class ShaderPropertySheet;

// What one emitted canvas batch hands to a camera: the batch's matrix, bounds, material, layer and order, the
// canvas's batch generation, and its sub-batches (a draw range and a private copy of the sub-batch's property
// sheet each). It lives in a camera's list of temporary renderers (or the global one) for one render, and in its
// canvas's list, so that a canvas going away first leaves it drawing nothing. Blocks come from a pool: canvases
// make one per batch per camera per frame.
class CanvasBatchIntermediateRenderer final : public IntermediateRenderer
{
public:
    struct CreateArgs
    {
        Canvas* canvas = nullptr;
        Matrix4x4f matrix;
        int order = 0;
        Vector3f boundsCenter;
        Vector3f boundsExtent;
        int materialInstanceID = 0;
        int layer = 0;
        bool castShadows = false;
        bool receiveShadows = false;
        Camera* camera = nullptr;
    };

    // Joins the canvas's list and the camera's list of temporary renderers, or the global one without a camera.
    // Null (nothing made) without a canvas, or without a camera when there is no global list.
    static CanvasBatchIntermediateRenderer* Create(const CreateArgs& args);
    ~CanvasBatchIntermediateRenderer() override;

    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);
    // Frees the blocks the pool keeps (class clean-up); later deletions free their blocks directly.
    static void ReleasePool();
    // Blocks waiting in the pool.
    static int GetPooledCount();

    // A null sheet draws with no per-draw properties.
    void AddSubBatch(const DrawBufferRange& range, const ShaderPropertySheet* properties);
    int GetSubBatchCount() const { return static_cast<int>(m_SubBatches.size()); }
    const DrawBufferRange& GetSubBatchRange(int index) const { return m_SubBatches[size_t(index)].range; }
    const ShaderPropertySheet* GetSubBatchProperties(int index) const { return m_SubBatches[size_t(index)].properties; }

    // Draws every sub-batch's range from the canvas's buffers with the pass's channels; nothing once the canvas is
    // gone, holds no buffers, or rebuilt its batches since the emission (the ranges belong to the old buffers).
    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;

    Canvas* GetCanvas() const { return m_Canvas; }
    int GetOrder() const { return m_Order; }
    // The canvas's batch generation at emission.
    uint32_t GetBatchGeneration() const { return m_BatchGeneration; }
    // Batches of one canvas share sorting value and bounds: the order keeps them in emission order.
    int GetBatchKeyC() const override { return m_Order; }
    uint32_t GetSortingValue() const { return m_SortingKey; }
    void SetSortingValue(uint32_t value) { m_SortingKey = value; }
    CanvasBatchIntermediateRenderer* GetNextInCanvas() const { return m_NextInCanvas; }
    // Leaves the canvas's list; the renderer then draws nothing.
    void UnlinkFromCanvas();
    // Every renderer of the list leaves it (a canvas being prepared for deletion).
    static void UnlinkAll(CanvasBatchIntermediateRenderer*& head);

private:
    CanvasBatchIntermediateRenderer() = default;

    struct SubBatch
    {
        DrawBufferRange range;
        ShaderPropertySheet* properties;
    };

    Canvas* m_Canvas = nullptr;
    CanvasBatchIntermediateRenderer* m_PreviousInCanvas = nullptr;
    CanvasBatchIntermediateRenderer* m_NextInCanvas = nullptr;
    uint32_t m_BatchGeneration = 0;
    int m_Order = 0;
    dynamic_array<SubBatch> m_SubBatches;
};

// One sub-batch of a canvas drawn with the pass set: its sheet applied, then its range from the canvas's buffers.
// Nothing while the canvas holds no buffers.
void DrawCanvasSubBatch(GfxDevice& device, const CanvasBatchData& data, const DrawBufferRange& range,
                        const ShaderPropertySheet* properties, const ShaderChannelMap& channels);
