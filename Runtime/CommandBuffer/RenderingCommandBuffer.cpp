#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"

#include "Runtime/CommandBuffer/CommandRecords.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Plugins/PluginManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <algorithm>
#include <cstring>

namespace {
CommandBufferExternals g_Externals;

constexpr size_t kStreamAlignment = 64;

int32_t PackSubMeshAndPass(int subMeshIndex, int shaderPass)
{
    const uint32_t low = static_cast<uint16_t>(static_cast<int16_t>(subMeshIndex));
    const uint32_t high = static_cast<uint16_t>(static_cast<int16_t>(shaderPass));
    return static_cast<int32_t>(low | (high << 16));
}

void CopyMatrix(float (&out)[16], const Matrix4x4f& matrix)
{
    std::memcpy(out, matrix.GetPtr(), sizeof(out));
}

size_t SheetSize(const ShaderPropertySheet* sheet)
{
    return sheet ? sheet->GetFlattenedSize() : 0;
}

constexpr size_t kRecordSizes[kRenderCommandCount] = {
    sizeof(DrawRendererRecord),
    sizeof(DrawMeshRecord),
    sizeof(DrawProceduralRecord),
    sizeof(DrawProceduralRecord),
    sizeof(SetRenderTargetRecord),
    sizeof(SetRenderTargetsRecord),
    sizeof(BlitRecord),
    sizeof(ClearRecord),
    sizeof(GetTemporaryRTRecord),
    sizeof(ReleaseTemporaryRTRecord),
    sizeof(SetGlobalFloatRecord),
    sizeof(SetGlobalVectorRecord),
    sizeof(SetGlobalMatrixRecord),
    sizeof(SetGlobalTextureRecord),
    sizeof(SetShadowSamplingRecord),
    sizeof(PluginEventRecord),
};
} // namespace

void SetCommandBufferExternals(const CommandBufferExternals& externals)
{
    g_Externals = externals;
}

const CommandBufferExternals& GetCommandBufferExternals()
{
    return g_Externals;
}

size_t RenderingCommandBuffer::GetRecordSize(uint32_t code)
{
    return code < kRenderCommandCount ? kRecordSizes[code] : 0;
}

RenderingCommandBuffer::RenderingCommandBuffer() : m_Name("Unnamed command buffer")
{
    m_Data = static_cast<uint8_t*>(AllocateWithLabel(kInitialCapacity, kMemUtility, kStreamAlignment, "", __LINE__));
    m_Capacity = m_Data ? kInitialCapacity : 0;
}

RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& other)
    : m_Temporaries(other.m_Temporaries), m_Name(other.m_Name)
{
    m_Data = static_cast<uint8_t*>(AllocateWithLabel(other.m_Capacity, kMemUtility, kStreamAlignment, "", __LINE__));
    if (!m_Data)
        return;
    m_Capacity = other.m_Capacity;
    m_Size = other.m_Size;
    if (m_Size)
        std::memcpy(m_Data, other.m_Data, m_Size);
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    if (m_Data)
        FreeWithLabel(m_Data, kMemUtility);
}

void RenderingCommandBuffer::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void RenderingCommandBuffer::Reserve(size_t end)
{
    if (end <= m_Capacity)
        return;
    // By the larger of the step and the whole append (which starts at the rounded bytes used).
    const size_t capacity = m_Capacity + std::max(kGrowthStep, end - RoundUpTo4(m_Size));
    void* grown = ReallocateWithLabel(m_Data, capacity, kStreamAlignment, kMemUtility, 0, "", __LINE__);
    if (!grown)
        return;
    m_Data = static_cast<uint8_t*>(grown);
    m_Capacity = capacity;
}

void* RenderingCommandBuffer::AppendBytes(size_t size)
{
    const size_t start = RoundUpTo4(m_Size);
    const size_t end = start + RoundUpTo4(size);
    Reserve(end);
    if (end > m_Capacity)
        return nullptr;
    m_Size = end;
    return m_Data + start;
}

void RenderingCommandBuffer::AppendCommand(uint32_t code, const void* record, size_t recordBytes,
                                           const ShaderPropertySheet* sheet, size_t sheetSize)
{
    // Reserved as a whole, so that a failed growth never leaves half a command.
    Reserve(RoundUpTo4(m_Size) + sizeof(uint32_t) + RoundUpTo4(recordBytes) + RoundUpTo4(sheetSize));
    void* codeWord = AppendBytes(sizeof(uint32_t));
    if (!codeWord)
        return;
    std::memcpy(codeWord, &code, sizeof(code));
    if (recordBytes)
        std::memcpy(AppendBytes(recordBytes), record, recordBytes);
    if (sheetSize)
        sheet->Flatten(AppendBytes(sheetSize));
}

void RenderingCommandBuffer::AppendRaw(uint32_t code, const void* record, size_t recordBytes)
{
    AppendCommand(code, record, recordBytes, nullptr, 0);
}

void RenderingCommandBuffer::DrawRenderer(int rendererID, int materialID, int subMeshIndex, int shaderPass)
{
    const DrawRendererRecord record{rendererID, materialID, PackSubMeshAndPass(subMeshIndex, shaderPass)};
    AppendCommand(kRenderCommandDrawRenderer, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::DrawMesh(const Matrix4x4f& matrix, int meshID, int materialID, int subMeshIndex,
                                      int shaderPass, const ShaderPropertySheet* properties)
{
    DrawMeshRecord record{};
    CopyMatrix(record.matrix, matrix);
    record.mesh = meshID;
    record.material = materialID;
    record.subMeshAndPass = PackSubMeshAndPass(subMeshIndex, shaderPass);
    const size_t sheetSize = SheetSize(properties);
    record.sheetSize = static_cast<uint32_t>(sheetSize);
    AppendCommand(kRenderCommandDrawMesh, &record, sizeof(record), properties, sheetSize);
}

void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, int materialID, int shaderPass, int topology,
                                            int vertexCount, int instanceCount, const ShaderPropertySheet* properties)
{
    DrawProceduralRecord record{};
    CopyMatrix(record.matrix, matrix);
    record.material = materialID;
    record.shaderPass = shaderPass;
    record.topology = topology;
    record.countOrBuffer = vertexCount;
    record.instancesOrOffset = instanceCount;
    const size_t sheetSize = SheetSize(properties);
    record.sheetSize = static_cast<uint32_t>(sheetSize);
    AppendCommand(kRenderCommandDrawProcedural, &record, sizeof(record), properties, sheetSize);
}

void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, int materialID, int shaderPass,
                                                    int topology, int32_t bufferHandle, int argumentOffset,
                                                    const ShaderPropertySheet* properties)
{
    DrawProceduralRecord record{};
    CopyMatrix(record.matrix, matrix);
    record.material = materialID;
    record.shaderPass = shaderPass;
    record.topology = topology;
    record.countOrBuffer = bufferHandle;
    record.instancesOrOffset = argumentOffset;
    const size_t sheetSize = SheetSize(properties);
    record.sheetSize = static_cast<uint32_t>(sheetSize);
    AppendCommand(kRenderCommandDrawProceduralIndirect, &record, sizeof(record), properties, sheetSize);
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace)
{
    const SetRenderTargetRecord record{target, mipLevel, cubeFace};
    AppendCommand(kRenderCommandSetRenderTarget, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::SetRenderTargets(int count, const RenderTargetIdentifier* colors,
                                              const RenderTargetIdentifier& depth, int mipLevel, int cubeFace)
{
    SetRenderTargetsRecord record{};
    record.count = std::clamp(count, 0, kMaxCommandBufferColorTargets);
    for (int i = 0; i < kMaxCommandBufferColorTargets; ++i) {
        const bool present = i < record.count;
        record.colorIDs[i] = present ? colors[i].instanceID : 0;
        record.colorTypes[i] = present ? colors[i].type : 0;
        record.colorNames[i] = present ? colors[i].name : -1;
    }
    record.depth = depth;
    record.mipLevel = mipLevel;
    record.cubeFace = cubeFace;
    AppendCommand(kRenderCommandSetRenderTargets, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                                  int materialID, int shaderPass)
{
    const BlitRecord record{source, destination, materialID, PackSubMeshAndPass(shaderPass, 0)};
    AppendCommand(kRenderCommandBlit, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::ClearRenderTarget(uint32_t flags, const float color[4], float depth, int stencil)
{
    ClearRecord record{};
    std::memcpy(record.color, color, sizeof(record.color));
    record.flags = flags;
    record.depth = depth;
    record.stencil = stencil;
    AppendCommand(kRenderCommandClearRenderTarget, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::GetTemporaryRT(int name, int width, int height, int format, int depthKind, int filterMode,
                                            int readWrite, int antiAliasing)
{
    const GetTemporaryRTRecord record{name, width, height, format, depthKind, filterMode, readWrite, antiAliasing};
    AppendCommand(kRenderCommandGetTemporaryRT, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int name)
{
    const ReleaseTemporaryRTRecord record{name};
    AppendCommand(kRenderCommandReleaseTemporaryRT, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::SetGlobalFloat(int name, float value)
{
    const SetGlobalFloatRecord record{name, value};
    AppendCommand(kRenderCommandSetGlobalFloat, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::SetGlobalVector(int name, const Vector4f& value)
{
    const SetGlobalVectorRecord record{name, {value.x, value.y, value.z, value.w}};
    AppendCommand(kRenderCommandSetGlobalVector, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::SetGlobalMatrix(int name, const Matrix4x4f& value)
{
    SetGlobalMatrixRecord record{};
    record.name = name;
    CopyMatrix(record.matrix, value);
    AppendCommand(kRenderCommandSetGlobalMatrix, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::SetGlobalTexture(int name, const RenderTargetIdentifier& texture)
{
    const SetGlobalTextureRecord record{name, texture};
    AppendCommand(kRenderCommandSetGlobalTexture, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::SetShadowSamplingMode(const RenderTargetIdentifier& shadowMap, int mode)
{
    const SetShadowSamplingRecord record{shadowMap, mode};
    AppendCommand(kRenderCommandSetShadowSamplingMode, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::IssuePluginEvent(PluginEventCallback callback, int eventID)
{
    // The device calls the address when the buffer runs: only a loaded plug-in's code is taken.
    if (!IsAddressInLoadedPlugin(reinterpret_cast<const void*>(callback))) {
        ORBEL_ERROR("CommandBuffer.IssuePluginEvent: the callback is not in a loaded native plug-in");
        return;
    }
    PluginEventRecord record{};
    const uint64_t address = reinterpret_cast<uintptr_t>(callback);
    std::memcpy(record.callback, &address, sizeof(address));
    record.eventID = eventID;
    AppendCommand(kRenderCommandIssuePluginEvent, &record, sizeof(record), nullptr, 0);
}

void RenderingCommandBuffer::ReleaseTemporaryTextures()
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (pool)
        for (const TemporaryTexture& entry : m_Temporaries)
            if (entry.texture)
                pool->Release(entry.texture);
    m_Temporaries.clear();
}
