#include "Runtime/Meshes/MeshDrawing.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Meshes/BatchVertices.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"

#include <algorithm>
#include <cstring>

namespace {
// Program stages as the device layer numbers them: tessellation runs in the hull and domain stages.
constexpr int kHullStage = 4;
constexpr int kDomainStage = 5;

int MeshSubMeshCount(const Mesh& mesh)
{
    return mesh.GetSubMeshCount();
}

void DrawMeshSubMesh(GfxDevice&, const ShaderChannelMap& channels, const Mesh& mesh, int subMesh, int instanceCount)
{
    // Drawing uploads a stale mesh: its device state changes, not what it is.
    DrawUtil::DrawMeshRaw(channels, const_cast<Mesh&>(mesh), subMesh, instanceCount);
}
} // namespace

void DrawSubMeshRaw(const MeshBuffers& buffers, const SubMeshArray& subMeshes, const ShaderChannelMap& channels,
                    int subMeshIndex)
{
    GfxDevice* device = GetGfxDevice();
    const int last = static_cast<int>(subMeshes.size()) - 1;
    if (!device || last < 0)
        return;
    const bool tessellation = device->IsShaderActive(kHullStage) || device->IsShaderActive(kDomainStage);
    const DrawBufferRange range =
        GetSubMeshDrawRange(subMeshes[static_cast<size_t>(std::clamp(subMeshIndex, 0, last))], tessellation);
    device->DrawBufferRanges(buffers.indexBuffer, buffers.streams, static_cast<int>(buffers.streamCount), &range, 1,
                             buffers.vertexDeclaration, channels);
}

void DrawSubMeshRaw(const MeshBuffers& buffers, const Mesh& mesh, const ShaderChannelMap& channels, int subMeshIndex,
                    int /*instanceCount*/)
{
    DrawSubMeshRaw(buffers, mesh.GetSharedData().subMeshes, channels, subMeshIndex);
}

void DrawUtil::DrawMeshRaw(const ShaderChannelMap& channels, Mesh& mesh, int subMeshIndex, int instanceCount,
                           Mesh* additionalStreams)
{
    MeshBuffers buffers;
    if (mesh.GetMeshBuffers(buffers, channels.sourceMap, additionalStreams))
        DrawSubMeshRaw(buffers, mesh, channels, subMeshIndex, instanceCount);
}

void DrawMeshWithDynamicBuffer(Mesh& mesh, const ShaderChannelMap& channels, uint32_t channelMask)
{
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* geometry = device ? device->GetDynamicGeometryBuffer() : nullptr;
    const VertexData& data = mesh.GetVertexData();
    if (!geometry || !data.IsDataReadable())
        return;
    channelMask &= kAllVertexChannelsMask;
    ChannelInfo layout[kShaderChannelCount] = {};
    const uint32_t stride = BuildVertexChannelsFromMask(channelMask, kDefaultChannelFormats, layout);
    const uint32_t vertexCount = mesh.GetVertexCount();
    const uint32_t indexCount = static_cast<uint32_t>(mesh.GetIndexCount());
    DynamicGeometryChunkHandle handle;
    if (stride == 0 || !geometry->GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, handle))
        return;
    // Channels the mesh lacks read as zero.
    std::memset(handle.vertexData, 0, size_t(stride) * vertexCount);
    StreamInfo streams[kMaxVertexStreams] = {};
    streams[0].channelMask = channelMask;
    streams[0].stride = static_cast<uint8_t>(stride);
    const VertexChannelSpan destination = {streams, layout, static_cast<uint8_t*>(handle.vertexData),
                                           size_t(stride) * vertexCount};
    CopyVertexChannels(vertexCount, channelMask & data.GetChannelMask(), data.GetSpan(), destination);
    if (indexCount > 0)
        std::memcpy(handle.indexData, mesh.GetSharedData().indexBuffer.data(), size_t(indexCount) * 2);
    geometry->ReleaseChunk(handle, vertexCount, indexCount);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultVertexFormat(channelMask);
    geometry->DrawChunk(handle, channels, channelMask, format->GetVertexDeclaration(*device, channelMask, nullptr),
                        nullptr, 0);
}

void DrawMeshWithChannels(const ShaderChannelMap& channels, Mesh& mesh, uint32_t channelMask)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const GfxRendererKind renderer = device->GetRenderer();
    if (renderer == kGfxRendererOpenGL || renderer == kGfxRendererD3D12)
        DrawMeshWithDynamicBuffer(mesh, channels, channelMask);
    else
        DrawUtil::DrawMeshRaw(channels, mesh, 0, 1);
}

void InstallMeshDrawFunctions()
{
    MeshDrawFunctions functions;
    functions.getSubMeshCount = MeshSubMeshCount;
    functions.drawSubMesh = DrawMeshSubMesh;
    SetMeshDrawFunctions(functions);
    InstallBatchVertexFunctions();
}

ShaderChannelMap MakeChannelMapForMask(uint32_t channelMask)
{
    ShaderChannelMap channels;
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        if (channelMask & (1u << channel))
            channels.Bind(channel, -1);
    }
    return channels;
}

ShaderChannelMap PassChannelsOrMask(const ShaderChannelMap* channels, uint32_t channelMask)
{
    return channels ? *channels : MakeChannelMapForMask(channelMask);
}

void MeshRenderNodeData::Init(Mesh& mesh, Mesh* additional, int32_t instanceID, GfxBuffer* replacement)
{
    sharedData = mesh.AcquireSharedData();
    deviceBuffers = mesh.AcquireDeviceBuffers();
    additionalSharedData = additional ? additional->AcquireSharedData() : nullptr;
    additionalDeviceBuffers = additional ? additional->AcquireDeviceBuffers() : nullptr;
    rendererInstanceID = instanceID;
    replacementVertexBuffer = replacement;
}

void MeshRenderNodeData::Release()
{
    for (MeshGeometryData** data : {&sharedData, &additionalSharedData}) {
        if (*data)
            (*data)->Release();
        *data = nullptr;
    }
    for (MeshDeviceBuffers** buffers : {&deviceBuffers, &additionalDeviceBuffers}) {
        if (*buffers)
            (*buffers)->Release();
        *buffers = nullptr;
    }
}

int MeshRenderNodeData::GetSubMeshCount() const
{
    return sharedData ? static_cast<int>(sharedData->subMeshes.size()) : 0;
}

uint32_t MeshRenderNodeData::GetChannelMask() const
{
    return sharedData ? sharedData->vertexData.GetChannelMask() : 0;
}

bool MeshRenderNodeData::GetDrawBuffers(const ShaderChannelMap& channels, MeshBuffers& out, bool skipDeclaration) const
{
    if (!sharedData || !deviceBuffers) {
        out = MeshBuffers();
        return false;
    }
    return AssembleMeshBuffers(*deviceBuffers, sharedData->vertexData.GetVertexCount(), additionalDeviceBuffers,
                               additionalSharedData ? additionalSharedData->vertexData.GetChannelMask() : 0,
                               replacementVertexBuffer, channels.sourceMap, skipDeclaration, out);
}

void MeshRenderNodeData::Draw(const ShaderChannelMap& channels, int subMeshIndex) const
{
    MeshBuffers buffers;
    if (GetDrawBuffers(channels, buffers, false))
        DrawSubMeshRaw(buffers, sharedData->subMeshes, channels, subMeshIndex);
}
