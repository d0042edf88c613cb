// Runs command buffers on the recording device: the first input byte chooses between a recording made through the
// buffer's own calls (each command and its arguments taken from the input, objects from a small live set) and a raw
// stream (code words and records of any length straight from the input, sheets and their sizes included). Each
// buffer runs twice against a pass context, then gives its temporaries back: no read may leave the stream, the
// device's target comes back whenever a command changed it, and the context's stencil switch is as before.
#include "fuzz/FuzzSupport.h"

#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"
#include "Runtime/Textures/Texture.h"

#include <cstring>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr int kShaderID = 900001;
ParsedShader* g_Shader = nullptr;
// Raw streams are walked by each code's record size, so any input bytes can land where a plug-in record's callback
// address goes; the engine itself records only the callbacks of loaded plug-ins. This device takes the call
// without making it.
class FuzzDevice : public RecordingGfxDevice
{
public:
    void IssuePluginEventCallback(void (*)(int), int) override {}
};

RecordingGfxDevice* g_Device = nullptr;
Material* g_Material = nullptr;
Mesh* g_Mesh = nullptr;
RenderTexture* g_Texture = nullptr;

bool ResolveFuzzShader(int instanceID, ResolvedMaterialShader& out)
{
    if (instanceID != kShaderID)
        return false;
    out.parsed = g_Shader;
    out.instanceID = instanceID;
    return true;
}

// Two passes whose programs bind nothing on the device but give a channel map, so that draws happen.
ParsedShader* MakeTwoPassShader(GfxDevice& device)
{
    return MakeInertPassShader(device, {2}).release();
}

void StartOnce()
{
    if (g_Device)
        return;
    InitializeFastPropertyNames();
    ShaderTag::Initialize();
    StartObjectModelOnce(&RegisterMeshClassCallbacks, &RegisterShaderClassCallbacks, &RegisterMaterialClassCallbacks,
                         &RegisterTextureClassCallbacks);
    g_Device = new FuzzDevice;
    g_Device->logCalls = false;
    SetGfxDevice(g_Device);
    GpuCaps& caps = GetGpuCaps();
    caps.hasRenderToTexture = true;
    caps.maxRenderTextureSize = 256;
    caps.maxMRTs = 8;
    for (uint8_t& supported : caps.supportsRenderTextureFormat)
        supported = 1;
    RenderSurface* backBuffer = g_Device->AllocRenderSurface(true);
    backBuffer->backBuffer = 1;
    g_Device->SetBackBufferSurfaces(backBuffer, backBuffer);
    g_Device->FreeRenderSurface(backBuffer);
    InstallRenderTextureDeviceExternals();
    RenderTexture::InitializeIdMap();
    CreateTemporaryRenderTexturePool();
    Material::InitializeClass();
    g_Shader = MakeTwoPassShader(*g_Device);
    SetMaterialShaderResolver(&ResolveFuzzShader);
    g_Material =
        static_cast<Material*>(ProduceObject(Material::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Object::IssueInstanceID(g_Material);
    g_Material->SetShader(kShaderID);
    g_Mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Object::IssueInstanceID(g_Mesh);
    const Vector3f vertices[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    g_Mesh->SetVertices(vertices, 3);
    const int32_t triangle[3] = {0, 1, 2};
    g_Mesh->SetIndices(triangle, 3, 0, 0);
    g_Texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Object::IssueInstanceID(g_Texture);
    g_Texture->SetWidth(16);
    g_Texture->SetHeight(16);
}

// An object ID the input picks: none, one of the live objects, or one that names nothing.
int PickObject(FuzzInput& input)
{
    switch (input.TakeSize(4)) {
    case 1:
        return g_Material->GetInstanceID();
    case 2:
        return g_Mesh->GetInstanceID();
    case 3:
        return g_Texture->GetInstanceID();
    case 4:
        return 123456789;
    default:
        return 0;
    }
}

int PickName(FuzzInput& input)
{
    static const FastPropertyName names[] = {FastPropertyName("_FuzzA"), FastPropertyName("_FuzzB")};
    const size_t pick = input.TakeSize(3);
    return pick < 2 ? names[pick].GetIndex() : static_cast<int>(input.TakeSize(70000)) - 1;
}

RenderTargetIdentifier PickTarget(FuzzInput& input)
{
    RenderTargetIdentifier target;
    target.instanceID = PickObject(input);
    target.type = static_cast<int>(input.TakeSize(17)) - 1;
    target.name = input.TakeFlag() ? PickName(input) : -1;
    return target;
}

int SmallInt(FuzzInput& input, int low, int high)
{
    return low + static_cast<int>(input.TakeSize(size_t(high - low)));
}

void RecordFromInput(RenderingCommandBuffer& buffer, FuzzInput& input)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(FastPropertyName("_FuzzA"), 1.0f);
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    for (int count = 0; count < 64 && input.RestSize() > 0; ++count) {
        const int pass = SmallInt(input, -3, 4);
        switch (input.TakeSize(14)) {
        case 0:
            buffer.DrawRenderer(PickObject(input), PickObject(input), SmallInt(input, -1, 3), pass);
            break;
        case 1:
            buffer.DrawMesh(matrix, PickObject(input), PickObject(input), SmallInt(input, -1, 3), pass,
                            input.TakeFlag() ? &sheet : nullptr);
            break;
        case 2:
            buffer.DrawProcedural(matrix, PickObject(input), pass, 0, SmallInt(input, 0, 9), 1, &sheet);
            break;
        case 3:
            buffer.DrawProceduralIndirect(matrix, PickObject(input), pass, 0, SmallInt(input, 0, 3), 0, nullptr);
            break;
        case 4:
            buffer.SetRenderTarget(PickTarget(input), SmallInt(input, -1, 2), SmallInt(input, -1, 6));
            break;
        case 5: {
            RenderTargetIdentifier colors[kMaxCommandBufferColorTargets];
            const int colorCount = SmallInt(input, 1, kMaxCommandBufferColorTargets);
            for (int i = 0; i < colorCount; ++i)
                colors[i] = PickTarget(input);
            buffer.SetRenderTargets(colorCount, colors, PickTarget(input), 0, -1);
            break;
        }
        case 6:
            buffer.Blit(PickTarget(input), PickTarget(input), PickObject(input), pass);
            break;
        case 7:
            buffer.ClearRenderTarget(uint32_t(input.TakeSize(7)), color, 1.0f, 0);
            break;
        case 8:
            buffer.GetTemporaryRT(PickName(input), SmallInt(input, -2, 64), SmallInt(input, -2, 64), 0,
                                  SmallInt(input, 0, 2), SmallInt(input, 0, 2), 0, SmallInt(input, 0, 8));
            break;
        case 9:
            buffer.ReleaseTemporaryRT(PickName(input));
            break;
        case 10:
            buffer.SetGlobalFloat(PickName(input), 1.0f);
            break;
        case 11:
            buffer.SetGlobalVector(PickName(input), Vector4f(1, 2, 3, 4));
            break;
        case 12:
            buffer.SetGlobalMatrix(PickName(input), matrix);
            break;
        case 13:
            buffer.SetGlobalTexture(PickName(input), PickTarget(input));
            break;
        default:
            buffer.SetShadowSamplingMode(PickTarget(input), SmallInt(input, 0, 2));
            break;
        }
    }
}

// Code words and records as the input has them; a plug-in record's address is cleared (only a loaded plug-in's
// callbacks are ever recorded).
void AppendRawFromInput(RenderingCommandBuffer& buffer, FuzzInput& input)
{
    while (input.RestSize() >= sizeof(uint32_t)) {
        uint32_t code;
        std::memcpy(&code, input.Rest(), sizeof(code));
        input.Skip(sizeof(code));
        // The size is taken first: the bytes it came from are no longer there to copy.
        const size_t asked = input.TakeSize(400);
        const size_t length = std::min(asked, input.RestSize());
        std::vector<uint8_t> record(input.Rest(), input.Rest() + length);
        input.Skip(length);
        if (code == kRenderCommandIssuePluginEvent && !record.empty())
            std::memset(record.data(), 0, std::min<size_t>(record.size(), 8));
        buffer.AppendRaw(code, record.data(), record.size());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    FuzzInput input(data, size);
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
    if (input.TakeFlag())
        AppendRawFromInput(*buffer, input);
    else
        RecordFromInput(*buffer, input);
    ShaderPassContext context;
    context.allowPassStencil = false;
    RenderTexture::SetActive(nullptr);
    RenderSurface* before = g_Device->GetActiveRenderColorSurface(0);
    for (int run = 0; run < 2; ++run) {
        buffer->Execute(context);
        Check(!context.allowPassStencil);
        Check(g_Device->GetActiveRenderColorSurface(0) == before);
    }
    buffer->ReleaseTemporaryTextures();
    buffer->Release();
    return 0;
}
