#include "Runtime/GfxDevice/ImmediateMode.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstddef>
#include <cstring>

namespace {
constexpr uint32_t kVertexStride = sizeof(ImmediateVertexData);
constexpr size_t kOwnBufferBytes = size_t(kImmediateBatchVertices) * kVertexStride; // 67584
constexpr int kQuadIndexCount = kImmediateBatchVertices / 4 * 6;                  // 1152
constexpr uint8_t kChannelFormatFloat = 0;

VertexChannelsLayout ImmediateLayout()
{
    VertexChannelsLayout layout = {};
    const uint8_t offsets[7] = {offsetof(ImmediateVertexData, position), offsetof(ImmediateVertexData, normal),
                                offsetof(ImmediateVertexData, color),    offsetof(ImmediateVertexData, texCoords),
                                offsetof(ImmediateVertexData, texCoords) + 12,
                                offsetof(ImmediateVertexData, texCoords) + 24,
                                offsetof(ImmediateVertexData, texCoords) + 36};
    const uint8_t dimensions[7] = {3, 3, 4, 3, 3, 3, 3};
    for (int channel = 0; channel < 7; ++channel) {
        layout.channels[channel].stream = 0;
        layout.channels[channel].offset = offsets[channel];
        layout.channels[channel].format = kChannelFormatFloat;
        layout.channels[channel].dimension = dimensions[channel];
    }
    return layout;
}

int ImmediatePrimitiveCount(int count, int topology)
{
    // Quads count as quads here; the draw itself turns them into two triangles each where needed.
    return topology == kPrimitiveQuads ? count / 4 : GetPrimitiveCount(count, topology);
}
} // namespace

ImmediateModeBatch::ImmediateModeBatch(GfxDevice& device)
    : m_Device(device), m_UseDynamicGeometry(GetGpuCaps().useDynamicGeometryForImmediateMode)
{
    const bool numbered = GetGpuCaps().hasNumberedVertexInputs;
    const int inputs[7] = {0, 2, 1, 4, 5, 6, 7};
    for (int channel = 0; channel < 7; ++channel)
        m_DefaultChannels.Bind(channel, numbered ? 12 + channel : inputs[channel]);
    m_Channels = m_DefaultChannels;
    ResetVertex();
    m_SavedStripVertex = m_Current;
}

ImmediateModeBatch::~ImmediateModeBatch()
{
    if (m_VertexBuffer)
        m_Device.DeleteBuffer(m_VertexBuffer);
    if (m_QuadIndexBuffer)
        m_Device.DeleteBuffer(m_QuadIndexBuffer);
}

void ImmediateModeBatch::ResetVertex()
{
    m_Current = ImmediateVertexData{};
    for (float& component : m_Current.color)
        component = 1.0f;
}

void ImmediateModeBatch::Begin(int topology, const ShaderChannelMap* channels)
{
    // A second Begin while mapped is ignored: the first batch goes on.
    if (IsMapped())
        return;
    if (!m_UseDynamicGeometry) {
        bool created = false;
        if (!m_VertexBuffer) {
            m_VertexBuffer = m_Device.CreateVertexBuffer();
            created = m_VertexBuffer != nullptr;
        }
        if (m_VertexBuffer && (created || m_VertexBuffer->NeedsRecreation()))
            m_Device.UpdateBuffer(m_VertexBuffer, kGfxBufferUsageDynamic, 1, kOwnBufferBytes, nullptr, 0);
    }
    m_Channels = channels ? *channels : m_DefaultChannels;
    m_Topology = topology;
    Map();
    ResetVertex();
}

void ImmediateModeBatch::Map()
{
    m_Count = 0;
    if (m_UseDynamicGeometry) {
        m_Chunk.Reset();
        DynamicGeometryBuffer* buffer = m_Device.GetDynamicGeometryBuffer();
        if (buffer && buffer->GetChunk(kVertexStride, kImmediateBatchVertices, 0, m_Topology, m_Chunk))
            m_Write = static_cast<uint8_t*>(m_Chunk.vertexData);
        else
            m_Write = nullptr;
    } else {
        m_Write = m_VertexBuffer
                      ? static_cast<uint8_t*>(m_Device.BeginBufferWrite(m_VertexBuffer, 0, kOwnBufferBytes))
                      : nullptr;
    }
}

void ImmediateModeBatch::Vertex(float x, float y, float z)
{
    if (!IsMapped())
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    std::memcpy(m_Write + size_t(m_Count) * kVertexStride, &m_Current, kVertexStride);
    ++m_Count;
    if (m_Count < kImmediateBatchVertices - 1)
        return;
    if (m_Count == kImmediateBatchVertices - 1) {
        if (m_Topology == kPrimitiveTriangleStrip)
            m_SavedStripVertex = m_Current;
        return;
    }
    // Full: draw and carry on in a new batch; a strip restarts with its last two vertices so it has no gap.
    Draw();
    Map();
    if (IsMapped() && m_Topology == kPrimitiveTriangleStrip) {
        std::memcpy(m_Write, &m_SavedStripVertex, kVertexStride);
        std::memcpy(m_Write + kVertexStride, &m_Current, kVertexStride);
        m_Count = 2;
    }
}

void ImmediateModeBatch::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeBatch::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateModeBatch::TexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < kImmediateTexCoordUnits; ++unit)
        TexCoord(unit, x, y, z);
}

void ImmediateModeBatch::TexCoord(int unit, float x, float y, float z)
{
    // Scripts pass the unit: anything but 0..3 names no coordinate set.
    if (unit < 0 || unit >= kImmediateTexCoordUnits)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void ImmediateModeBatch::End()
{
    if (IsMapped())
        Draw();
}

void ImmediateModeBatch::Draw()
{
    const int count = m_Count;
    const int primitives = ImmediatePrimitiveCount(count, m_Topology);
    VertexDeclaration* declaration = m_Device.GetVertexDeclaration(ImmediateLayout());
    if (m_UseDynamicGeometry) {
        DynamicGeometryBuffer* buffer = m_Device.GetDynamicGeometryBuffer();
        buffer->ReleaseChunk(m_Chunk, static_cast<uint32_t>(count), 0);
        if (primitives > 0)
            buffer->DrawChunk(m_Chunk, m_Channels, kImmediateChannelMask, declaration, nullptr, 0);
        m_Chunk.Reset();
    } else {
        m_Device.EndBufferWrite(m_VertexBuffer, size_t(count) * kVertexStride);
        if (primitives > 0) {
            DrawBufferRange range = {};
            range.topology = static_cast<uint32_t>(m_Topology);
            range.vertexCount = static_cast<uint32_t>(count);
            GfxBuffer* indices = nullptr;
            if (m_Topology == kPrimitiveQuads && !GetGpuCaps().hasNativeQuad) {
                if (!m_QuadIndexBuffer) {
                    uint16_t quadIndices[kQuadIndexCount];
                    for (int quad = 0; quad < kImmediateBatchVertices / 4; ++quad) {
                        const uint16_t base = static_cast<uint16_t>(quad * 4);
                        const uint16_t pattern[6] = {uint16_t(base + 1), uint16_t(base + 2), base,
                                                     uint16_t(base + 2), uint16_t(base + 3), base};
                        std::memcpy(quadIndices + quad * 6, pattern, sizeof(pattern));
                    }
                    m_QuadIndexBuffer = m_Device.CreateIndexBuffer();
                    if (m_QuadIndexBuffer)
                        m_Device.UpdateBuffer(m_QuadIndexBuffer, kGfxBufferUsageStatic, 1, sizeof(quadIndices),
                                              quadIndices, 0);
                }
                indices = m_QuadIndexBuffer;
                range.topology = kPrimitiveTriangles;
                range.indexCount = static_cast<uint32_t>(count / 4 * 6);
            }
            // Emulated quads cannot be drawn when their index buffer could not be made.
            const bool missingQuadIndices = range.indexCount != 0 && !indices;
            const VertexStreamSource stream{m_VertexBuffer, kVertexStride};
            if (!missingQuadIndices)
                m_Device.DrawBufferRanges(indices, &stream, 1, &range, 1, declaration, m_Channels);
        }
    }
    m_Write = nullptr;
    m_Count = 0;
}

namespace {
// Corner signs of the cube's six faces (-z, +z, -x, +x, -y, +y), four corners each.
constexpr int8_t kCubeCorners[24][3] = {
    {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1},  {-1, -1, 1}, {1, -1, 1},  {1, 1, 1},   {-1, 1, 1},
    {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1},  {1, -1, -1}, {1, 1, -1},  {1, 1, 1},   {1, -1, 1},
    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1},  {-1, -1, 1}, {1, 1, -1},  {-1, 1, -1}, {-1, 1, 1},  {1, 1, 1},
};

// A regular dodecahedron of circumradius 1; its faces lie at 1 / 1.2584079504013062 from the centre.
constexpr float kDodecahedronVertices[20][3] = {
    {0.607f, 0.0f, 0.795f},     {0.188f, 0.577f, 0.795f},   {-0.491f, 0.357f, 0.795f},  {-0.491f, -0.357f, 0.795f},
    {0.188f, -0.577f, 0.795f},  {0.982f, 0.0f, 0.188f},     {0.795f, 0.577f, -0.188f},  {0.304f, 0.934f, 0.188f},
    {-0.304f, 0.934f, -0.188f}, {-0.795f, 0.577f, 0.188f},  {-0.982f, 0.0f, -0.188f},   {-0.795f, -0.577f, 0.188f},
    {-0.304f, -0.934f, -0.188f}, {0.304f, -0.934f, 0.188f}, {0.795f, -0.577f, -0.188f}, {0.491f, 0.357f, -0.795f},
    {-0.188f, 0.577f, -0.795f}, {-0.607f, 0.0f, -0.795f},   {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f},
};
constexpr uint8_t kDodecahedronFaces[12][5] = {
    {0, 1, 2, 3, 4},     {0, 5, 6, 7, 1},      {1, 7, 8, 9, 2},      {2, 9, 10, 11, 3},
    {3, 11, 12, 13, 4},  {4, 13, 14, 5, 0},    {15, 16, 8, 7, 6},    {16, 17, 10, 9, 8},
    {17, 18, 12, 11, 10}, {18, 19, 14, 13, 12}, {19, 15, 6, 5, 14},  {15, 19, 18, 17, 16},
};
constexpr float kDodecahedronCircumradius = 1.2584079504013062f;
} // namespace

void GfxDevice::DrawImmediateShape(float x, float y, float z, float size, int shape)
{
    switch (shape) {
    case kImmediateShapeCube:
        ImmediateBegin(kPrimitiveQuads, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const int8_t* corner : kCubeCorners)
            ImmediateVertex(x + size * corner[0], y + size * corner[1], z + size * corner[2]);
        ImmediateEnd();
        break;
    case kImmediateShapeSphere: {
        const float radius = size * kDodecahedronCircumradius;
        ImmediateBegin(kPrimitiveTriangles, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const uint8_t* face : kDodecahedronFaces) {
            for (int fan = 1; fan <= 3; ++fan) {
                for (int corner : {0, fan, fan + 1}) {
                    const float* vertex = kDodecahedronVertices[face[corner]];
                    ImmediateVertex(x + radius * vertex[0], y + radius * vertex[1], z + radius * vertex[2]);
                }
            }
        }
        ImmediateEnd();
        break;
    }
    default:
        ORBEL_ERROR("Unknown ImmediateShape");
        break;
    }
}
