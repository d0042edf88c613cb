#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int kColorByteFormat = 2;
constexpr int kIntegerFormat = 4;
constexpr int kUnspecifiedTexCoordInput = 3;
// Error mode of reports that are errors.
constexpr unsigned kErrorReportMode = 256;
// Dynamic geometry space when buffer ranges can be mapped.
constexpr uint32_t kMappedVertexBytes = 1048576;
constexpr uint32_t kMappedIndexBytes = 65536;
constexpr uint64_t kMaxDefaultStreamVertices = 1u << 20;

enum BuiltinMatrix
{
    kMatrixMVP = 0,
    kMatrixMV,
    kMatrixObjectToWorld,
    kMatrixWorldToObject,
    kMatrixTransposedMV,
    kMatrixInverseTransposedMV,
};

struct AttributeTarget
{
    int location;
    bool normalized;
};

// Inputs 0 to 2 are position, normal and colour; 3 is the unspecified texture coordinate; 4 to 11 the texture
// coordinates; 12 to 27 the generic attributes.
AttributeTarget GetAttributeTarget(int input)
{
    if (input <= 2)
        return {input, input == 1};
    if (input <= 11)
        return {input - 1, false};
    return {input - 12, true};
}

struct VertexDeclarationGLES
{
    explicit VertexDeclarationGLES(const VertexChannelsLayout& channels) : layout(channels) {}
    VertexChannelsLayout layout;
};

uint64_t VertexCapacity(const VertexStreamSource* streams, int streamCount)
{
    uint64_t capacity = std::numeric_limits<uint64_t>::max();
    for (int i = 0; i < streamCount; ++i) {
        if (streams[i].buffer && streams[i].stride != 0)
            capacity = std::min<uint64_t>(capacity, streams[i].buffer->GetBufferSize() / streams[i].stride);
    }
    return capacity;
}

void RecordUse(GfxBuffer* buffer)
{
    if (DataBufferGLES* data = buffer ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr)
        data->RecordUse();
}
} // namespace

VertexDeclaration* CreateVertexDeclarationGLES(void*, const VertexChannelsLayout& layout)
{
    return reinterpret_cast<VertexDeclaration*>(NewWithLabel<VertexDeclarationGLES>(kMemGfxDevice, layout));
}

void DestroyVertexDeclarationGLES(void*, VertexDeclaration* declaration)
{
    auto* gles = reinterpret_cast<VertexDeclarationGLES*>(declaration);
    DeleteWithLabel(gles, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_VertexDeclarations.GetVertexDecl(layout);
}

DynamicGeometryBuffer* GfxDeviceGLES::CreateDynamicGeometryBuffer()
{
    if (GetGpuCapsGLES().hasMapBufferRange)
        return NewWithLabel<DeviceDynamicGeometryBuffer>(kMemGfxDevice, *this, kDynamicBufferStream, kMappedVertexBytes,
                                                         kMappedIndexBytes);
    return NewWithLabel<DeviceDynamicGeometryBuffer>(kMemGfxDevice, *this, kDynamicBufferOnePerChunk, 0u, 0u);
}

void GfxDeviceGLES::UploadBuiltinMatrices(uint32_t dirtyBits)
{
    if (!m_DrawProgram)
        return;
    const bool modelView = (dirtyBits & (kGLWorldMatrixDirty | kGLViewMatrixDirty)) != 0;
    const bool world = (dirtyBits & kGLWorldMatrixDirty) != 0;
    auto send = [this](const BuiltinMatrixRecordGLES& record, const Matrix4x4f& matrix) {
        if (record.constantBufferKey == 0) {
            m_Api.gl.glUniformMatrix4fv(record.location, 1, GL_FALSE, matrix.GetPtr());
            return;
        }
        const int entry = m_ConstantBuffers.FindBuffer(int(record.constantBufferKey & 0xFFFF), -1,
                                                       int(record.constantBufferKey >> 16));
        if (entry >= 0)
            m_ConstantBuffers.SetData(entry, record.location, matrix.GetPtr(), int(sizeof(float) * 16));
    };
    const auto& records = m_DrawProgram->matrices;
    auto present = [&records](int slot) { return records[slot].location >= 0; };
    if (present(kMatrixMVP) && (modelView || (dirtyBits & kGLProjectionMatrixDirty))) {
        Matrix4x4f mvp = GetProjectionMatrix();
        mvp *= m_ModelView;
        send(records[kMatrixMVP], mvp);
    }
    if (present(kMatrixMV) && modelView)
        send(records[kMatrixMV], m_ModelView);
    if (present(kMatrixTransposedMV) && modelView) {
        Matrix4x4f transposed;
        TransposeMatrix4x4(m_ModelView, transposed);
        send(records[kMatrixTransposedMV], transposed);
    }
    if (present(kMatrixInverseTransposedMV) && modelView) {
        Matrix4x4f inverse, result;
        InvertMatrix4x4Full(m_ModelView, inverse);
        TransposeMatrix4x4(inverse, result);
        send(records[kMatrixInverseTransposedMV], result);
    }
    if (present(kMatrixObjectToWorld) && world)
        send(records[kMatrixObjectToWorld], GetWorldMatrix());
    if (present(kMatrixWorldToObject) && world) {
        Matrix4x4f inverse;
        InvertMatrix4x4Full(GetWorldMatrix(), inverse);
        send(records[kMatrixWorldToObject], inverse);
    }
}

void GfxDeviceGLES::ApplyStateBeforeDraw()
{
    if (ContextStateGLES* state = GetCurrentContextState())
        state->EndPass();
    const uint32_t dirtyBits = m_MatrixDirtyBits;
    GetWorldViewMatrix(); // brings the model-view up to date
    UploadBuiltinMatrices(dirtyBits);
    m_ConstantBuffers.UpdateAndBind();
    // Random-write targets are bound here, after the program; the barriers earlier writes need go out here.
    if (GetGpuCaps().hasComputeShader) {
        BindRandomWriteTargets();
        m_Barriers.FlushPending(m_Api);
    }
}

void GfxDeviceGLES::BindVertexAttributes(const ShaderChannelMap& channels, const VertexChannelsLayout& layout,
                                         const VertexStreamSource* streams, int streamCount, int baseVertex,
                                         int vertexCount)
{
    const int maxAttributes = std::min(GetGpuCapsGLES().maxVertexAttributes, kGLMaxVertexAttributes);
    uint32_t used = 0;
    for (int input = 0; input < kVertexInputCount; ++input) {
        if (!(channels.targetMap & (1u << input)))
            continue;
        const int channel = channels.channels[input];
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = layout.channels[channel];
        if (info.dimension == 0 || info.stream > streamCount)
            continue;
        GfxBuffer* buffer;
        uint32_t stride;
        if (info.stream == streamCount) {
            // The mesh has no stream for the channel: a default stream stands in.
            if (vertexCount == 0)
                continue;
            const bool normalOrTangent = channel == kShaderChannelNormal || channel == kShaderChannelTangent;
            buffer = GetDefaultVertexStream(normalOrTangent ? kDefaultStreamNormalTangent : kDefaultStreamWhiteColor,
                                            vertexCount, stride);
        } else {
            buffer = streams[info.stream].buffer;
            stride = streams[info.stream].stride;
        }
        DataBufferGLES* data = buffer ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
        if (!data)
            continue;
        if (input == kUnspecifiedTexCoordInput) {
            PrintToLog("Warning: unspecified texcoord bound\n");
            continue;
        }
        const AttributeTarget target = GetAttributeTarget(input);
        if (target.location >= maxAttributes) {
            PrintToLog("Warning: Exceeds maximum vertex attributes.\n");
            continue;
        }
        used |= 1u << target.location;
        const int components = info.format == kColorByteFormat ? 4 : info.dimension;
        const uintptr_t offset = uintptr_t(stride) * uintptr_t(baseVertex) + info.offset;
        const int kind = info.format == kIntegerFormat ? 2 : target.normalized ? 1 : 0;
        m_Api.SetVertexAttribute(target.location, data->GetGLName(), kind, components, info.format, int(stride),
                                 offset);
    }
    for (int location = 1; location < maxAttributes; ++location) {
        if (!(used & (1u << location)))
            m_Api.DisableVertexAttribArray(location);
    }
}

void GfxDeviceGLES::DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                     const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                     const ShaderChannelMap& channels)
{
    if (!ranges || rangeCount <= 0)
        return;
    streamCount = streams ? std::max(streamCount, 0) : 0;
    const VertexChannelsLayout* layout =
        declaration ? &reinterpret_cast<VertexDeclarationGLES*>(declaration)->layout : nullptr;
    // Default streams stand in for channels the mesh lacks; they are sized to reach the end of every range
    // (shifted streams included). Counts come from game data: without a mesh stream to bound them, ranges
    // beyond a capped default stream are skipped like any range outside its buffers.
    uint64_t vertexCapacity = VertexCapacity(streams, streamCount);
    if (vertexCapacity == std::numeric_limits<uint64_t>::max())
        vertexCapacity = kMaxDefaultStreamVertices;
    uint64_t rangesEnd = 0;
    for (int i = 0; i < rangeCount; ++i)
        rangesEnd = std::max(rangesEnd, uint64_t(ranges[i].baseVertex) + ranges[i].firstVertex + ranges[i].vertexCount);
    const int defaultVertexCount = int(std::min(rangesEnd, vertexCapacity));
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    auto bind = [&](int baseVertex) {
        if (layout)
            BindVertexAttributes(channels, *layout, streams, streamCount, baseVertex, defaultVertexCount);
    };
    if (caps.hasDrawBaseVertex)
        bind(0);
    ApplyStateBeforeDraw();

    auto* indices = static_cast<BufferGLES*>(indexBuffer);
    DataBufferGLES* indexData = indices ? indices->GetDataBuffer() : nullptr;
    if (indices && !indexData)
        return;
    const bool pointSize = caps.isDesktopGL || caps.hasES3Compatibility;
    bool firstBind = true;
    uint32_t boundBaseVertex = 0;
    bool reportedTopology = false;
    for (int i = 0; i < rangeCount; ++i) {
        const DrawBufferRange& range = ranges[i];
        if (!DrawRangeFitsBuffers(range, indices != nullptr, indices ? indices->GetBufferSize() : 0, vertexCapacity)) {
            if (!m_ReportedBadRange)
                PrintToLog("OPENGL: skipped a draw range outside its index or vertex buffers\n");
            m_ReportedBadRange = true;
            continue;
        }
        int baseVertex = int(range.baseVertex);
        if (!caps.hasDrawBaseVertex) {
            if (firstBind || range.baseVertex != boundBaseVertex)
                bind(baseVertex);
            firstBind = false;
            boundBaseVertex = range.baseVertex;
            baseVertex = 0;
        }
        if (m_DrawProgram && m_DrawProgram->geometryInputTopology >= 0 &&
            m_DrawProgram->geometryInputTopology != int(range.topology) && !reportedTopology) {
            ReportMessageOnce("The given primitive topology does not match with the topology expected by the "
                              "geometry shader",
                              kErrorReportMode);
            reportedTopology = true;
        }
        const auto topology = GfxPrimitiveType(range.topology);
        const bool points = topology == kPrimitivePoints && pointSize;
        if (points)
            m_Api.Enable(kGLCapProgramPointSize);
        const int instances = int(std::min<uint32_t>(range.reserved, std::numeric_limits<int>::max()));
        int count;
        if (indices) {
            m_Api.BindElementArrayBuffer(indexData->GetGLName());
            m_Api.DrawElements(topology, range.firstIndexByte, int(range.indexCount), baseVertex, instances);
            count = int(range.indexCount);
        } else {
            m_Api.DrawArrays(topology, int(range.firstVertex), int(range.vertexCount), instances);
            count = int(range.vertexCount);
        }
        if (points)
            m_Api.Disable(kGLCapProgramPointSize);
        const int primitives = GetPrimitiveCount(count, int(range.topology));
        m_Stats.AddDraw(i == 0 ? 1 : 0, primitives, primitives, range.vertexCount);
    }
    RecordUse(indices);
    for (int i = 0; i < streamCount; ++i)
        RecordUse(streams[i].buffer);
    m_ConstantBuffers.MarkUsed();
}

void GfxDeviceGLES::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    ApplyStateBeforeDraw();
    m_Api.DrawArrays(GfxPrimitiveType(topology), 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DrawNullGeometryIndirect(int topology, ComputeBufferID buffer, uint32_t byteOffset)
{
    const auto found = buffer != 0 ? m_ComputeBuffers.find(buffer) : m_ComputeBuffers.end();
    if (found == m_ComputeBuffers.end() || !found->second)
        return;
    m_Barriers.SetMask(kGLBarrierMaskIndirectDraw);
    ApplyStateBeforeDraw();
    m_Api.BindDrawIndirectBuffer(found->second->GetGLName());
    m_Api.DrawArraysIndirect(GfxPrimitiveType(topology), byteOffset);
}
