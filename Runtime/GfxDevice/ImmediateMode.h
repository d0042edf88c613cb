#pragma once

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include <cstdint>

class GfxBuffer;
class GfxDevice;

// One immediate-mode vertex: position, normal, colour, four texture coordinate sets.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertexData) == 88, "twenty-two 32-bit floats");

constexpr int kImmediateBatchVertices = 768; // a multiple of 2, 3 and 4: every topology splits cleanly
constexpr int kImmediateTexCoordUnits = 4;
constexpr uint32_t kImmediateChannelMask = 0x7F; // position, normal, colour, texture coordinates 0 to 3

// Vertex-by-vertex drawing of one device: vertices go straight into mapped memory (a dynamic chunk or the
// batch's own buffer), 768 at a time, one draw per batch.
class ImmediateModeBatch
{
public:
    explicit ImmediateModeBatch(GfxDevice& device);
    ~ImmediateModeBatch();
    ImmediateModeBatch(const ImmediateModeBatch&) = delete;
    ImmediateModeBatch& operator=(const ImmediateModeBatch&) = delete;

    void Begin(int topology, const ShaderChannelMap* channels);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    // Units outside 0..3 are ignored.
    void TexCoord(int unit, float x, float y, float z);
    void End();
    void ResetVertex();

    bool IsMapped() const { return m_Write != nullptr; }
    int GetVertexCount() const { return m_Count; }
    const ImmediateVertexData& GetCurrentVertex() const { return m_Current; }
    const ShaderChannelMap& GetDefaultChannels() const { return m_DefaultChannels; }

private:
    void Map();
    void Draw();

    GfxDevice& m_Device;
    ShaderChannelMap m_Channels;
    ShaderChannelMap m_DefaultChannels;
    bool m_UseDynamicGeometry;
    DynamicGeometryChunkHandle m_Chunk;
    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_QuadIndexBuffer = nullptr;
    uint8_t* m_Write = nullptr;
    int m_Count = 0;
    int m_Topology = 0;
    ImmediateVertexData m_Current;
    ImmediateVertexData m_SavedStripVertex;
};

// Shapes of GfxDevice::DrawImmediateShape.
enum ImmediateShape
{
    kImmediateShapeCube = 0,
    kImmediateShapeSphere = 1,
};
