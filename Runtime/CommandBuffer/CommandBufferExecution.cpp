#include "Runtime/CommandBuffer/CommandRecords.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/TexturePropertyInfo.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <cstring>

namespace {
// The shadow-map texture format whose sampling a command may switch.
constexpr int kShadowMapColorFormat = 3;
constexpr int kTransformKindMatrix = 1;
constexpr int kNoPreviousCommand = 16;

Matrix4x4f MatrixFromWords(const float (&words)[16])
{
    Matrix4x4f matrix;
    std::memcpy(matrix.GetPtr(), words, sizeof(words));
    return matrix;
}

// The device's target as it was before the buffer ran.
struct SavedTarget
{
    int count = 0;
    RenderSurface* colors[kMaxCommandBufferColorTargets] = {};
    RenderSurface* depth = nullptr;
};

SavedTarget SaveTarget(GfxDevice& device)
{
    SavedTarget saved;
    saved.count = std::clamp(device.GetActiveRenderTargetCount(), 0, kMaxCommandBufferColorTargets);
    for (int i = 0; i < saved.count; ++i)
        saved.colors[i] = device.GetActiveRenderColorSurface(i);
    saved.depth = device.GetActiveRenderDepthSurface();
    return saved;
}
} // namespace

// One run of a buffer's stream.
class CommandBufferExecution
{
public:
    CommandBufferExecution(RenderingCommandBuffer& buffer, ShaderPassContext& context, GfxDevice& device)
        : m_Buffer(buffer), m_Context(context), m_Device(device), m_PerDraw(kMemTempAlloc)
    {
    }

    void Run()
    {
        const uint8_t* data = m_Buffer.m_Data;
        const size_t size = m_Buffer.m_Size;
        uint32_t previous = kNoPreviousCommand;
        size_t position = 0;
        while (position + sizeof(uint32_t) <= size) {
            uint32_t code;
            std::memcpy(&code, data + position, sizeof(code));
            position += sizeof(code);
            const size_t recordSize = RenderingCommandBuffer::GetRecordSize(code);
            if (recordSize == 0) {
                ReportMessageOnce(
                    FormatString("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s",
                                 static_cast<int>(code), static_cast<int>(previous), m_Buffer.m_Name.c_str()),
                    kReportErrorOnce);
                break;
            }
            // A record cut by the stream's end ends the walk as an unknown code does.
            if (recordSize > size - position)
                break;
            m_Record = data + position;
            position += RoundUpTo4(recordSize);
            m_SheetBytes = 0;
            m_Sheet = nullptr;
            if (const size_t sheetSize = SheetSizeOf(code); sheetSize != 0) {
                if (position > size || sheetSize > size - position)
                    break;
                m_Sheet = m_Buffer.m_Data + position;
                m_SheetBytes = sheetSize;
                position += RoundUpTo4(sheetSize);
            }
            Dispatch(code);
            previous = code;
        }
    }

    void Finish()
    {
        if (m_ShadowMap) {
            m_ShadowMap->SetShadowSamplingMode(0);
            m_ShadowMap->SetFilterMode(m_ShadowMapFilter);
        }
    }

    bool TargetChanged() const { return m_TargetChanged; }

private:
    template <typename Record> Record Read() const
    {
        Record record;
        std::memcpy(&record, m_Record, sizeof(record));
        return record;
    }

    size_t SheetSizeOf(uint32_t code) const
    {
        const uint8_t* record = m_Record;
        uint32_t size = 0;
        if (code == kRenderCommandDrawMesh)
            std::memcpy(&size, record + offsetof(DrawMeshRecord, sheetSize), sizeof(size));
        else if (code == kRenderCommandDrawProcedural || code == kRenderCommandDrawProceduralIndirect)
            std::memcpy(&size, record + offsetof(DrawProceduralRecord, sheetSize), sizeof(size));
        return size;
    }

    void Dispatch(uint32_t code)
    {
        switch (code) {
        case kRenderCommandDrawRenderer:
            DrawRenderer();
            break;
        case kRenderCommandDrawMesh:
            DrawMesh();
            break;
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
            DrawProcedural(code == kRenderCommandDrawProceduralIndirect);
            break;
        case kRenderCommandSetRenderTarget:
            SetRenderTarget();
            break;
        case kRenderCommandSetRenderTargets:
            SetRenderTargets();
            break;
        case kRenderCommandBlit:
            Blit();
            break;
        case kRenderCommandClearRenderTarget:
            ClearTarget();
            break;
        case kRenderCommandGetTemporaryRT:
            GetTemporary();
            break;
        case kRenderCommandReleaseTemporaryRT:
            ReleaseTemporary();
            break;
        case kRenderCommandSetGlobalFloat:
            SetGlobalFloat();
            break;
        case kRenderCommandSetGlobalVector:
            SetGlobalVector();
            break;
        case kRenderCommandSetGlobalMatrix:
            SetGlobalMatrix();
            break;
        case kRenderCommandSetGlobalTexture:
            SetGlobalTexture();
            break;
        case kRenderCommandSetShadowSamplingMode:
            SetShadowSampling();
            break;
        case kRenderCommandIssuePluginEvent:
            IssuePluginEvent();
            break;
        default:
            break;
        }
    }

    // Consecutive draws mostly name the same objects: the last resolution is kept for the run (nothing a draw
    // does destroys objects).
    // With the material its active sub-shader and pass count; null when it is gone or has no shader to draw with.
    Material* ResolveMaterial(int instanceID)
    {
        if (instanceID != m_MaterialID || !m_Material) {
            m_MaterialID = instanceID;
            m_Material = PPtr<Material>(instanceID).Resolve();
            m_SubShader = -1;
            m_PassCount = 0;
            const ResolvedMaterialShader shader = m_Material ? m_Material->GetShader() : ResolvedMaterialShader();
            if (shader.parsed && shader.parsed->GetSubShaderCount() != 0) {
                m_SubShader = shader.parsed->GetActiveSubShaderIndex();
                m_PassCount = shader.parsed->GetActiveSubShader().GetPassCount();
            }
        }
        return m_SubShader >= 0 ? m_Material : nullptr;
    }
    Mesh* ResolveMesh(int instanceID)
    {
        if (instanceID != m_MeshID || !m_Mesh) {
            m_MeshID = instanceID;
            m_Mesh = PPtr<Mesh>(instanceID).Resolve();
        }
        return m_Mesh;
    }

    RenderTexture* FindTemporary(int name) const
    {
        for (const RenderingCommandBuffer::TemporaryTexture& entry : m_Buffer.m_Temporaries)
            if (entry.name == name)
                return entry.texture;
        return nullptr;
    }

    // The texture a target identifier names; false (reported once) when it names a built-in or temporary texture
    // that is not there, which skips the command.
    bool ResolveTarget(const RenderTargetIdentifier& target, const char* command, Texture*& texture) const
    {
        texture = PPtr<Texture>(target.instanceID).Resolve();
        if (target.type >= kRenderTargetCurrentActive && target.type <= kRenderTargetLastBuiltin) {
            bool hasCamera = false;
            const CommandBufferExternals& externals = GetCommandBufferExternals();
            RenderTexture* builtin =
                externals.getBuiltinTarget ? externals.getBuiltinTarget(target.type, hasCamera) : nullptr;
            texture = builtin;
            if (builtin || target.type == kRenderTargetCurrentActive || target.type == kRenderTargetCameraTarget)
                return true;
            ReportMessageOnce(FormatString("CommandBuffer: built-in render texture type %i not found while executing "
                                           "%s (%s)",
                                           target.type, m_Buffer.m_Name.c_str(), command),
                              kReportWarning);
            return false;
        }
        if (target.name == -1)
            return true;
        RenderTexture* temporary = FindTemporary(target.name);
        if (!temporary) {
            ReportMessageOnce(
                FormatString("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                             FastPropertyName::FromIndex(target.name).GetName(), m_Buffer.m_Name.c_str(), command),
                kReportWarning);
            return false;
        }
        texture = temporary;
        return true;
    }

    static RenderTexture* AsRenderTexture(Texture* texture)
    {
        return texture && IsDerivedFrom(*texture, RenderTexture::kClassID) ? static_cast<RenderTexture*>(texture)
                                                                           : nullptr;
    }

    // The passes a recorded pass index draws: all for -1, else the one (reported once when outside the material).
    template <typename Draw> void ForEachPass(Material& material, int pass, const char* what, const Draw& draw)
    {
        const int subShader = m_SubShader;
        const int passCount = m_PassCount;
        if (pass == -1) {
            for (int i = 0; i < passCount; ++i)
                if (const ShaderChannelMap* channels = material.SetPass(i, m_Context, subShader, true))
                    draw(*channels);
            return;
        }
        if (pass < 0 || pass >= passCount) {
            ReportMessageOnce(FormatString("RenderingCommandBuffer: invalid pass index %i in %s", pass, what),
                              kReportErrorOnce);
            return;
        }
        if (const ShaderChannelMap* channels = material.SetPass(pass, m_Context, subShader, true))
            draw(*channels);
    }

    // The per-draw sheet of the current command: empty for size 0, else the flattened block read in place.
    void AttachPerDrawSheet()
    {
        if (m_SheetBytes == 0)
            m_PerDraw.Clear(true);
        else
            m_PerDraw.AttachFlattened(m_Sheet, m_SheetBytes);
    }

    void DrawRenderer()
    {
        const DrawRendererRecord record = Read<DrawRendererRecord>();
        Material* material = ResolveMaterial(record.material);
        RenderNodeSource* source = material ? FindRendererSourceByInstanceID(record.renderer) : nullptr;
        if (!material || !source)
            return;
        source->RefreshTransformInfoIfDirty();
        SetDeviceWorldMatrix(source->m_WorldMatrix, source->m_TransformType);
        const int subset = source->GetSubsetIndex(LowHalf(record.subMeshAndPass));
        ForEachPass(*material, HighHalf(record.subMeshAndPass), "DrawRenderer",
                    [&](const ShaderChannelMap& channels) { source->Render(subset, &channels, m_Context); });
    }

    void DrawMesh()
    {
        const DrawMeshRecord record = Read<DrawMeshRecord>();
        Material* material = ResolveMaterial(record.material);
        Mesh* mesh = material ? ResolveMesh(record.mesh) : nullptr;
        if (!material || !mesh)
            return;
        AttachPerDrawSheet();
        SetDeviceWorldMatrix(MatrixFromWords(record.matrix), kTransformKindMatrix);
        const int subMesh = LowHalf(record.subMeshAndPass);
        ForEachPass(*material, HighHalf(record.subMeshAndPass), "DrawMesh", [&](const ShaderChannelMap& channels) {
            m_Device.SetPerDrawProperties(m_PerDraw);
            DrawUtil::DrawMeshRaw(channels, *mesh, subMesh, 1);
        });
    }

    void DrawProcedural(bool indirect)
    {
        const DrawProceduralRecord record = Read<DrawProceduralRecord>();
        Material* material = ResolveMaterial(record.material);
        if (!material)
            return;
        AttachPerDrawSheet();
        SetDeviceWorldMatrix(MatrixFromWords(record.matrix), kTransformKindMatrix);
        ForEachPass(*material, record.shaderPass, indirect ? "DrawProceduralIndirect" : "DrawProcedural",
                    [&](const ShaderChannelMap&) {
                        m_Device.SetPerDrawProperties(m_PerDraw);
                        if (indirect)
                            DrawProceduralIndirectNow(record.topology, record.countOrBuffer,
                                                      static_cast<uint32_t>(record.instancesOrOffset));
                        else
                            DrawProceduralNow(record.topology, record.countOrBuffer, record.instancesOrOffset);
                    });
    }

    void SetRenderTarget()
    {
        const SetRenderTargetRecord record = Read<SetRenderTargetRecord>();
        Texture* texture = nullptr;
        if (!ResolveTarget(record.target, "SetRenderTarget", texture))
            return;
        RenderTexture::SetActive(AsRenderTexture(texture), record.mipLevel, record.cubeFace);
        m_TargetChanged = true;
    }

    // A target's surfaces: the texture's (made when needed) or, without one, the back buffer's.
    RenderSurface* SurfaceOf(Texture* texture, bool color) const
    {
        RenderTexture* target = AsRenderTexture(texture);
        if (target && GetGpuCaps().hasRenderToTexture && (target->IsCreated() || target->Create())) {
            RenderSurface* surface = color ? target->GetColorSurface() : target->GetDepthSurface();
            if (surface)
                return surface;
        }
        return color ? m_Device.GetBackBufferColorSurface() : m_Device.GetBackBufferDepthSurface();
    }

    void SetRenderTargets()
    {
        const SetRenderTargetsRecord record = Read<SetRenderTargetsRecord>();
        const int count = std::clamp(record.count, 1, kMaxCommandBufferColorTargets);
        RenderSurface* colors[kMaxCommandBufferColorTargets] = {};
        for (int i = 0; i < count; ++i) {
            const RenderTargetIdentifier target{record.colorIDs[i], record.colorTypes[i], record.colorNames[i]};
            Texture* texture = nullptr;
            if (!ResolveTarget(target, "SetRenderTarget color buffer", texture))
                return;
            colors[i] = SurfaceOf(texture, true);
        }
        Texture* depthTexture = nullptr;
        if (!ResolveTarget(record.depth, "SetRenderTarget depth buffer", depthTexture))
            return;
        RenderTexture::SetActiveSurfaces(count, colors, SurfaceOf(depthTexture, false), record.mipLevel,
                                         record.cubeFace, 0);
        m_TargetChanged = true;
    }

    void Blit()
    {
        const BlitRecord record = Read<BlitRecord>();
        Texture* source = nullptr;
        Texture* destination = nullptr;
        if (!ResolveTarget(record.source, "Blit source", source) ||
            !ResolveTarget(record.destination, "Blit destination", destination))
            return;
        const CommandBufferExternals& externals = GetCommandBufferExternals();
        Material* material = PPtr<Material>(record.material).Resolve();
        if (material && externals.blitWithMaterial)
            externals.blitWithMaterial(source, AsRenderTexture(destination), *material, LowHalf(record.shaderPass));
        else if (!material && externals.blit)
            externals.blit(source, AsRenderTexture(destination));
        m_TargetChanged = true;
    }

    void ClearTarget()
    {
        const ClearRecord record = Read<ClearRecord>();
        m_Device.Clear(record.flags, record.color, record.depth, record.stencil);
    }

    void GetTemporary()
    {
        const GetTemporaryRTRecord record = Read<GetTemporaryRTRecord>();
        TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
        RenderTexture* texture = pool ? pool->Get(record.width, record.height, record.depthKind, record.format, 0,
                                                  record.readWrite, record.antiAliasing)
                                      : nullptr;
        if (texture) {
            texture->SetFilterMode(record.filterMode);
            const ShaderTextureInfo info = GetShaderTextureInfo(*texture);
            m_Context.globalProperties.SetTexture(FastPropertyName::FromIndex(record.name), &info);
        } else {
            m_Context.globalProperties.SetTexture(FastPropertyName::FromIndex(record.name), nullptr);
        }
        m_Buffer.m_Temporaries.push_back({record.name, texture});
    }

    void ReleaseTemporary()
    {
        const ReleaseTemporaryRTRecord record = Read<ReleaseTemporaryRTRecord>();
        dynamic_array<RenderingCommandBuffer::TemporaryTexture>& list = m_Buffer.m_Temporaries;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].name != record.name)
                continue;
            if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool(); pool && list[i].texture)
                pool->Release(list[i].texture);
            list[i] = list.back();
            list.pop_back();
            return;
        }
    }

    void SetGlobalFloat()
    {
        const SetGlobalFloatRecord record = Read<SetGlobalFloatRecord>();
        m_Context.globalProperties.SetFloat(FastPropertyName::FromIndex(record.name), record.value);
    }
    void SetGlobalVector()
    {
        const SetGlobalVectorRecord record = Read<SetGlobalVectorRecord>();
        const Vector4f value(record.value[0], record.value[1], record.value[2], record.value[3]);
        m_Context.globalProperties.SetVector(FastPropertyName::FromIndex(record.name), value, false);
    }
    void SetGlobalMatrix()
    {
        const SetGlobalMatrixRecord record = Read<SetGlobalMatrixRecord>();
        m_Context.globalProperties.SetMatrix(FastPropertyName::FromIndex(record.name), MatrixFromWords(record.matrix));
    }
    void SetGlobalTexture()
    {
        const SetGlobalTextureRecord record = Read<SetGlobalTextureRecord>();
        Texture* texture = nullptr;
        if (!ResolveTarget(record.texture, "SetGlobalTexture", texture))
            return;
        const FastPropertyName name = FastPropertyName::FromIndex(record.name);
        if (texture) {
            const ShaderTextureInfo info = GetShaderTextureInfo(*texture);
            m_Context.globalProperties.SetTexture(name, &info);
        } else {
            m_Context.globalProperties.SetTexture(name, nullptr);
        }
    }
    void SetShadowSampling()
    {
        const SetShadowSamplingRecord record = Read<SetShadowSamplingRecord>();
        Texture* texture = nullptr;
        if (!ResolveTarget(record.shadowMap, "Shadowmap", texture))
            return;
        RenderTexture* shadowMap = AsRenderTexture(texture);
        if (!shadowMap || shadowMap->GetColorFormat() != kShadowMapColorFormat)
            return;
        // Only the last switched map is put back at the end of the run.
        if (m_ShadowMap != shadowMap) {
            m_ShadowMap = shadowMap;
            m_ShadowMapFilter = shadowMap->GetFilterMode();
        }
        shadowMap->SetShadowSamplingMode(record.mode);
        if (record.mode == 1)
            shadowMap->SetFilterMode(0);
    }
    void IssuePluginEvent()
    {
        const PluginEventRecord record = Read<PluginEventRecord>();
        uint64_t address;
        std::memcpy(&address, record.callback, sizeof(address));
        if (address != 0)
            m_Device.IssuePluginEventCallback(reinterpret_cast<PluginEventCallback>(static_cast<uintptr_t>(address)),
                                              record.eventID);
    }

    RenderingCommandBuffer& m_Buffer;
    ShaderPassContext& m_Context;
    GfxDevice& m_Device;
    ShaderPropertySheet m_PerDraw;
    const uint8_t* m_Record = nullptr;
    uint8_t* m_Sheet = nullptr;
    size_t m_SheetBytes = 0;
    bool m_TargetChanged = false;
    int m_MaterialID = 0;
    Material* m_Material = nullptr;
    int m_SubShader = -1;
    int m_PassCount = 0;
    int m_MeshID = 0;
    Mesh* m_Mesh = nullptr;
    RenderTexture* m_ShadowMap = nullptr;
    int m_ShadowMapFilter = 0;
};

void RenderingCommandBuffer::Execute(ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (m_Size == 0 || !device)
        return;
    DeviceMatrixScope matrices(*device);
    const SavedTarget saved = SaveTarget(*device);
    const bool allowPassStencil = context.allowPassStencil;
    context.allowPassStencil = true;
    // A buffer that runs itself (a plug-in or a camera list) keeps its stream alive meanwhile.
    AddRef();
    CommandBufferExecution execution(*this, context, *device);
    execution.Run();
    execution.Finish();
    if (execution.TargetChanged() && saved.count > 0)
        RenderTexture::SetActiveSurfaces(saved.count, saved.colors, saved.depth, 0, -1, 0);
    context.allowPassStencil = allowPassStencil;
    Release();
}
