#pragma once

#include "Runtime/Renderers/IntermediateRenderer.h"

#include <cstddef>
#include <cstdint>

class TerrainRenderer;

// One drawn terrain patch with one material for one camera and frame. Its block comes from the process-wide
// "QuadTreeNodeRenderer" pool; the camera's list of renderers for the frame deletes it, which hands the block back.
// It names its terrain renderer by serial: scripts called between the cull and the draw may disable or move the
// terrain, which frees that renderer, and the patch then draws nothing.
class QuadTreeNodeRenderer : public IntermediateRenderer
{
public:
    QuadTreeNodeRenderer(uint64_t rendererSerial, int nodeIndex)
        : m_RendererSerial(rendererSerial), m_NodeIndex(nodeIndex)
    {
    }

    static void* operator new(size_t size);
    static void operator delete(void* block);

    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;

    // Null once the renderer is gone.
    TerrainRenderer* GetTerrainRenderer() const;
    int GetNodeIndex() const { return m_NodeIndex; }

    // Blocks handed out and not yet taken back.
    static size_t GetLiveCount();

private:
    uint64_t m_RendererSerial;
    int m_NodeIndex;
};
