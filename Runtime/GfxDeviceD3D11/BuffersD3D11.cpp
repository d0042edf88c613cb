#include "Runtime/GfxDeviceD3D11/BuffersD3D11.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDeviceD3D11/D3D11Context.h"
#include "Runtime/GfxDeviceD3D11/DXBCContainer.h"
#include "Runtime/GfxDeviceD3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDeviceD3D11/GpuProgramD3D11.h"

#include <algorithm>
#include <cstring>

void BufferD3D11::Release()
{
    SafeRelease(m_Buffer);
    SetBufferSize(0);
}

// Input signatures.

const InputSignature* InputSignatureSet::Register(const uint8_t* bytecode, size_t length)
{
    const uint8_t* chunk = FindDXBCChunk(bytecode, length, MakeDXBCFourCC('I', 'S', 'G', 'N'));
    if (!chunk)
        chunk = FindDXBCChunk(bytecode, length, MakeDXBCFourCC('I', 'S', 'G', '1'));
    if (!chunk)
        return nullptr;
    // The chunk is checked to lie inside the container; copy it so that the container may be unaligned.
    DXBCChunkHeader header;
    std::memcpy(&header, chunk, sizeof(header));
    std::vector<uint8_t> copy(chunk, chunk + kDXBCChunkHeaderSize + header.size);
    const auto* chunkPointer = reinterpret_cast<const DXBCChunkHeader*>(copy.data());
    InputSignature signature;
    if (!BuildDXBCContainer(&chunkPointer, 1, signature))
        return nullptr;
    return &*m_Signatures.insert(std::move(signature)).first;
}

// Vertex declarations.

DXGI_FORMAT GetD3D11VertexFormat(int format, int dimension)
{
    switch (format) {
    case 0: {
        static const DXGI_FORMAT kFloat[] = {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT,
                                             DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT};
        return dimension >= 1 && dimension <= 4 ? kFloat[dimension - 1] : DXGI_FORMAT_UNKNOWN;
    }
    case 1:
        return dimension == 2 ? DXGI_FORMAT_R16G16_FLOAT
                              : (dimension == 4 ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_UNKNOWN);
    case 2:
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    case 3:
        return DXGI_FORMAT_R8G8B8A8_SNORM;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

D3D11_PRIMITIVE_TOPOLOGY GetD3D11Topology(int primitiveType, bool tessellation)
{
    switch (primitiveType) {
    case kPrimitiveTriangles:
        return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST
                            : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    case kPrimitiveTriangleStrip:
        return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
    case kPrimitiveQuads: // indices arrive expanded to two triangles per quad
        return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST
                            : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    case kPrimitiveLines:
        return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST : D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
    case kPrimitiveLineStrip:
        return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED : D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
    case kPrimitivePoints:
        return tessellation ? D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST : D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    default:
        return D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    }
}

namespace {
const D3D11_INPUT_ELEMENT_DESC kElementTemplate[kShaderChannelCount] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 2, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 3, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TANGENT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// Skin elements of stream-output skinning (slot 1), by bones per vertex.
int AppendSkinElements(D3D11_INPUT_ELEMENT_DESC* elements, int bones)
{
    if (bones == 4) {
        elements[0] = {"BLENDWEIGHT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        elements[1] = {"BLENDINDICES", 0, DXGI_FORMAT_R32G32B32A32_UINT, 1, 16, D3D11_INPUT_PER_VERTEX_DATA, 0};
        return 2;
    }
    if (bones == 2) {
        elements[0] = {"BLENDWEIGHT", 0, DXGI_FORMAT_R32G32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        elements[1] = {"BLENDINDICES", 0, DXGI_FORMAT_R32G32_UINT, 1, 8, D3D11_INPUT_PER_VERTEX_DATA, 0};
        return 2;
    }
    elements[0] = {"BONEINDEX", 0, DXGI_FORMAT_R32_UINT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    return 1;
}
} // namespace

VertexDeclarationD3D11::VertexDeclarationD3D11(const VertexChannelsLayout& layout)
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        D3D11_INPUT_ELEMENT_DESC& element = m_Elements[channel];
        element = kElementTemplate[channel];
        const ChannelInfo& info = layout.channels[channel];
        if (info.dimension > 0) {
            element.InputSlot = info.stream;
            element.AlignedByteOffset = info.offset;
            element.Format = GetD3D11VertexFormat(info.format, info.dimension);
        } else {
            // Absent channels read a harmless colour from stream 0 so that every shader input finds an element.
            element.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        }
    }
}

VertexDeclarationD3D11::~VertexDeclarationD3D11()
{
    for (auto& [key, layout] : m_Layouts)
        SafeRelease(layout);
}

VertexDeclaration* CreateVertexDeclarationD3D11(void*, const VertexChannelsLayout& layout)
{
    return NewWithLabel<VertexDeclarationD3D11>(kMemGfxDevice, layout)->AsHandle();
}

void DestroyVertexDeclarationD3D11(void*, VertexDeclaration* declaration)
{
    VertexDeclarationD3D11* d3d = VertexDeclarationD3D11::From(declaration);
    DeleteWithLabel(d3d, kMemGfxDevice);
}

// Device operations.

GfxBuffer* GfxDeviceD3D11::CreateIndexBuffer()
{
    auto* buffer = NewWithLabel<BufferD3D11>(kMemGfxDevice, kGfxBufferIndex);
    AddBufferToList(*buffer);
    return buffer;
}

GfxBuffer* GfxDeviceD3D11::CreateVertexBuffer()
{
    auto* buffer = NewWithLabel<BufferD3D11>(kMemGfxDevice, kGfxBufferVertex);
    AddBufferToList(*buffer);
    return buffer;
}

void GfxDeviceD3D11::DeleteBuffer(GfxBuffer* buffer)
{
    if (!buffer)
        return;
    RemoveBufferFromList(*buffer);
    auto* d3d = static_cast<BufferD3D11*>(buffer);
    DeleteWithLabel(d3d, kMemGfxDevice);
}

namespace {
struct UsageDescription
{
    D3D11_USAGE usage;
    UINT cpuAccess;
};

UsageDescription DescribeUsage(int usage)
{
    if (usage == kGfxBufferUsageDynamic || usage == kGfxBufferUsageStream)
        return {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE};
    return {D3D11_USAGE_DEFAULT, 0};
}

D3D11_MAP WriteMapType(int usage, size_t offset)
{
    if (usage == kGfxBufferUsageDynamic)
        return D3D11_MAP_WRITE_DISCARD;
    if (usage == kGfxBufferUsageStream)
        return offset == 0 ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE;
    return D3D11_MAP_WRITE;
}
} // namespace

void GfxDeviceD3D11::UpdateBuffer(GfxBuffer* buffer, int usage, int elementCount, size_t size, const void* data,
                                  uint32_t)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!buffer || !device || !context)
        return;
    auto& d3d = *static_cast<BufferD3D11*>(buffer);
    const bool index = buffer->GetKind() == kGfxBufferIndex;
    d3d.m_ElementCount = elementCount;
    const char* kind = index ? "index" : "vertex";
    // A failed upload leaves no API buffer; an index buffer says so by its usage.
    auto drop = [&d3d, index]() {
        d3d.Release();
        if (index)
            d3d.SetUsage(kGfxBufferUsageNone);
    };

    // Buffers the interface cannot size are refused before it is asked.
    if (size == 0 || size > UINT32_MAX) {
        drop();
        return;
    }

    // Same size and a writable usage: write into the buffer that exists.
    const bool writable = usage == kGfxBufferUsageDynamic || usage == kGfxBufferUsageStream;
    if (d3d.m_Buffer && d3d.GetBufferSize() == size && d3d.GetUsage() == usage && writable) {
        if (!data)
            return;
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (const HRESULT hr = context->Map(d3d.m_Buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped); FAILED(hr)) {
            PrintToLog("d3d11: failed to lock %s buffer %p of size %i [0x%X].\n", kind, static_cast<void*>(&d3d),
                       int(size), unsigned(hr));
            drop();
            return;
        }
        std::memcpy(mapped.pData, data, size);
        context->Unmap(d3d.m_Buffer, 0);
        if (index)
            m_Stats.AddIndexUpload(int64_t(size));
        else
            m_Stats.AddVertexUpload(int64_t(size));
        return;
    }

    d3d.Release();
    d3d.SetUsage(usage);
    const UsageDescription description = DescribeUsage(usage);
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = UINT(size);
    desc.Usage = description.usage;
    desc.CPUAccessFlags = description.cpuAccess;
    desc.BindFlags =
        index ? D3D11_BIND_INDEX_BUFFER
              : (D3D11_BIND_VERTEX_BUFFER | (usage == kGfxBufferUsageStreamOutput ? D3D11_BIND_STREAM_OUTPUT : 0));
    const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    if (const HRESULT hr = device->CreateBuffer(&desc, data ? &initial : nullptr, &d3d.m_Buffer); FAILED(hr)) {
        PrintToLog("d3d11: failed to create %s buffer of size %d [0x%X]\n", kind, int(size), unsigned(hr));
        drop();
        return;
    }
    d3d.SetBufferSize(uint32_t(size));
    if (index) {
        if (data)
            m_Stats.AddIndexUpload(int64_t(size));
    } else {
        SetD3D11DebugName(d3d.m_Buffer, FormatString("VertexBuffer-%d", int(size)).c_str());
        m_Stats.AddVertexUpload(int64_t(size));
    }
}

void* GfxDeviceD3D11::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!buffer || !context)
        return nullptr;
    auto& d3d = *static_cast<BufferD3D11*>(buffer);
    const char* kind = buffer->GetKind() == kGfxBufferIndex ? "index" : "vertex";
    if (!d3d.m_Buffer) {
        PrintToLog("d3d11: attempt to lock null %s buffer\n", kind);
        return nullptr;
    }
    // The caller's range must lie inside the buffer: a pointer past it would be written through.
    if (offset > d3d.GetBufferSize() || size > d3d.GetBufferSize() - offset)
        return nullptr;
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (const HRESULT hr = context->Map(d3d.m_Buffer, 0, WriteMapType(d3d.GetUsage(), offset), 0, &mapped);
        FAILED(hr)) {
        PrintToLog("d3d11: failed to lock %s buffer %p of size %i [0x%X].\n", kind, static_cast<void*>(&d3d),
                   int(d3d.GetBufferSize()), unsigned(hr));
        return nullptr;
    }
    if (buffer->GetKind() == kGfxBufferIndex)
        m_Stats.AddIndexUpload(int64_t(size));
    else
        m_Stats.AddVertexUpload(int64_t(size));
    return static_cast<uint8_t*>(mapped.pData) + offset;
}

void GfxDeviceD3D11::EndBufferWrite(GfxBuffer* buffer, size_t)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    auto* d3d = static_cast<BufferD3D11*>(buffer);
    if (d3d && d3d->m_Buffer && context)
        context->Unmap(d3d->m_Buffer, 0);
}

VertexDeclaration* GfxDeviceD3D11::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_VertexDeclarations.GetVertexDecl(layout);
}

ID3D11InputLayout* GfxDeviceD3D11::GetInputLayout(VertexDeclarationD3D11* declaration, const InputSignature* signature,
                                                  bool skinned, int bones)
{
    ID3D11Device* device = GetD3D11Device();
    if (!declaration || !signature || !device)
        return nullptr;
    const std::pair<const InputSignature*, int> key(signature, skinned ? bones : 0);
    if (auto found = declaration->m_Layouts.find(key); found != declaration->m_Layouts.end())
        return found->second;
    D3D11_INPUT_ELEMENT_DESC elements[kShaderChannelCount + 2];
    std::copy(std::begin(declaration->m_Elements), std::end(declaration->m_Elements), elements);
    int count = kShaderChannelCount;
    if (skinned)
        count += AppendSkinElements(elements + count, bones);
    ID3D11InputLayout* layout = nullptr;
    device->CreateInputLayout(elements, UINT(count), signature->data(), signature->size(), &layout);
    SetD3D11DebugName(layout, FormatString("InputLayout-%d", count).c_str());
    // A failure is kept as null, so it is not asked again.
    declaration->m_Layouts.emplace(key, layout);
    return layout;
}

ID3D11InputLayout* GfxDeviceD3D11::CreateSkinningInputLayout(uint32_t channelMask, const uint8_t* bytecode,
                                                             size_t length, int bones)
{
    // Float channels packed one after another in stream 0, in channel order.
    static const uint8_t kDimensions[kShaderChannelCount] = {3, 3, 4, 2, 2, 2, 2, 4};
    VertexChannelsLayout layout = {};
    int offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        if (!(channelMask & (1u << channel)))
            continue;
        const bool color = channel == kShaderChannelColor;
        layout.channels[channel] = {0, uint8_t(offset), uint8_t(color ? 2 : 0), kDimensions[channel]};
        offset += color ? 4 : 4 * kDimensions[channel];
    }
    const InputSignature* signature = m_InputSignatures.Register(bytecode, length);
    return GetInputLayout(VertexDeclarationD3D11::From(GetVertexDeclaration(layout)), signature, true, bones);
}

// Draws.

void GfxDeviceD3D11::SetInputLayoutAndTopology(ID3D11InputLayout* layout, int topology)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!context)
        return;
    if (!m_InputLayoutKnown || layout != m_AppliedInputLayout) {
        context->IASetInputLayout(layout);
        m_AppliedInputLayout = layout;
        m_InputLayoutKnown = true;
    }
    if (topology != m_AppliedTopology) {
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY(topology));
        m_AppliedTopology = topology;
    }
}

const InputSignature* GfxDeviceD3D11::GetVertexInputSignature() const
{
    const auto* program = static_cast<const GpuProgramD3D11*>(m_StagePrograms[kD3D11StageVertex]);
    return program ? program->GetInputSignature() : nullptr;
}

void GfxDeviceD3D11::DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                      const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                      const ShaderChannelMap&)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!context || !ranges || rangeCount <= 0)
        return;
    streamCount = streams ? std::clamp(streamCount, 0, int(D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT)) : 0;
    uint64_t vertexCapacity = UINT64_MAX;
    for (int i = 0; i < streamCount; ++i) {
        const auto* buffer = static_cast<const BufferD3D11*>(streams[i].buffer);
        if (!buffer || !buffer->m_Buffer)
            continue;
        ID3D11Buffer* d3d = buffer->m_Buffer;
        const UINT stride = streams[i].stride;
        const UINT offset = 0;
        context->IASetVertexBuffers(UINT(i), 1, &d3d, &stride, &offset);
        if (stride)
            vertexCapacity = std::min<uint64_t>(vertexCapacity, buffer->GetBufferSize() / stride);
    }
    ApplyStateBeforeDraw();
    ID3D11InputLayout* layout =
        GetInputLayout(VertexDeclarationD3D11::From(declaration), GetVertexInputSignature(), false, 0);
    const bool tessellation = IsShaderActive(kD3D11StageHull) || IsShaderActive(kD3D11StageDomain);
    const auto* indices = static_cast<const BufferD3D11*>(indexBuffer);
    if (indices && !indices->m_Buffer)
        return;
    for (int i = 0; i < rangeCount; ++i) {
        const DrawBufferRange& range = ranges[i];
        const uint64_t indexBytes = indices ? indices->GetBufferSize() : 0;
        if (!DrawRangeFitsBuffers(range, indices != nullptr, indexBytes, vertexCapacity)) {
            if (!m_ReportedBadRange)
                PrintToLog("d3d11: skipped a draw range outside its index or vertex buffers\n");
            m_ReportedBadRange = true;
            continue;
        }
        context->IASetIndexBuffer(indices ? indices->m_Buffer : nullptr, DXGI_FORMAT_R16_UINT, 0);
        const D3D11_PRIMITIVE_TOPOLOGY topology = GetD3D11Topology(int(range.topology), tessellation);
        if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
            continue;
        SetInputLayoutAndTopology(layout, int(topology));
        int primitives;
        if (indices) {
            context->DrawIndexed(range.indexCount, range.firstIndexByte / 2, int32_t(range.baseVertex));
            primitives = GetPrimitiveCount(int(range.indexCount), int(range.topology));
        } else {
            context->Draw(range.vertexCount, range.firstVertex);
            primitives = GetPrimitiveCount(int(range.vertexCount), int(range.topology));
        }
        m_Stats.AddDraw(i == 0 ? 1 : 0, primitives, primitives, range.vertexCount);
    }
}

bool GfxDeviceD3D11::PrepareNullGeometry(int topology)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!context)
        return false;
    ID3D11Buffer* none = nullptr;
    const UINT zero = 0;
    context->IASetVertexBuffers(0, 1, &none, &zero, &zero);
    ApplyStateBeforeDraw();
    const bool tessellation = IsShaderActive(kD3D11StageHull) || IsShaderActive(kD3D11StageDomain);
    const D3D11_PRIMITIVE_TOPOLOGY d3dTopology = GetD3D11Topology(topology, tessellation);
    if (!m_InputLayoutKnown || m_AppliedInputLayout) {
        context->IASetInputLayout(nullptr);
        m_AppliedInputLayout = nullptr;
        m_InputLayoutKnown = true;
    }
    if (d3dTopology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
        return false;
    SetInputLayoutAndTopology(nullptr, int(d3dTopology));
    return true;
}

void GfxDeviceD3D11::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    if (vertexCount < 0 || !PrepareNullGeometry(topology))
        return;
    if (instanceCount < 2)
        GetD3D11Context()->Draw(UINT(vertexCount), 0);
    else
        GetD3D11Context()->DrawInstanced(UINT(vertexCount), UINT(instanceCount), 0, 0);
}

void GfxDeviceD3D11::DrawNullGeometryIndirect(int topology, ComputeBufferID, uint32_t)
{
    if (GetGpuCaps().d3d11FeatureLevelClass < 5 || !PrepareNullGeometry(topology))
        return;
    // The arguments live in a compute buffer; this back-end has no compute buffers yet, so nothing is drawn.
}

DynamicGeometryBuffer* GfxDeviceD3D11::CreateDynamicGeometryBuffer()
{
    return NewWithLabel<DeviceDynamicGeometryBuffer>(kMemGfxDevice, *this, kDynamicBufferStream, 4194304u, 65536u);
}
