#pragma once

#include "Runtime/Renderers/IntermediateRenderer.h"

#include <cstddef>

class TerrainRenderer;

// One drawn terrain patch with one material for one camera and frame. Its block comes from the process-wide
// "QuadTreeNodeRenderer" pool; the camera's list of renderers for the frame deletes it, which hands the block back.
class QuadTreeNodeRenderer : public IntermediateRenderer
{
public:
    QuadTreeNodeRenderer(TerrainRenderer& renderer, int nodeIndex)
        : m_TerrainRenderer(&renderer), m_NodeIndex(nodeIndex)
    {
    }

    static void* operator new(size_t size);
    static void operator delete(void* block);

    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;

    TerrainRenderer* GetTerrainRenderer() const { return m_TerrainRenderer; }
    int GetNodeIndex() const { return m_NodeIndex; }

    // Blocks handed out and not yet taken back.
    static size_t GetLiveCount();

private:
    TerrainRenderer* m_TerrainRenderer;
    int m_NodeIndex;
};
