#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class Material;
class Mesh;
class RenderTexture;
class ShaderPropertySheet;
class Texture;
struct ShaderPassContext;

// The codes of the recorded commands, in stream order of their records' definitions.
enum RenderCommandCode : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandSetRenderTarget = 4,
    kRenderCommandSetRenderTargets = 5,
    kRenderCommandBlit = 6,
    kRenderCommandClearRenderTarget = 7,
    kRenderCommandGetTemporaryRT = 8,
    kRenderCommandReleaseTemporaryRT = 9,
    kRenderCommandSetGlobalFloat = 10,
    kRenderCommandSetGlobalVector = 11,
    kRenderCommandSetGlobalMatrix = 12,
    kRenderCommandSetGlobalTexture = 13,
    kRenderCommandSetShadowSamplingMode = 14,
    kRenderCommandIssuePluginEvent = 15,
    kRenderCommandCount = 16,
};

// Kinds of render target identifier: 0 (and 15, what a texture passed as a blit source becomes) by name or, with
// name -1, by object; 1 to 14 the rendering camera's built-in textures.
enum RenderTargetIdentifierType
{
    kRenderTargetByName = 0,
    kRenderTargetCurrentActive = 1,
    kRenderTargetCameraTarget = 2,
    kRenderTargetLastBuiltin = 14,
    kRenderTargetTextureObject = 15,
};

struct RenderTargetIdentifier
{
    int32_t instanceID = 0;
    int32_t type = kRenderTargetByName;
    int32_t name = -1;
};

constexpr int kMaxCommandBufferColorTargets = 8;

using PluginEventCallback = void (*)(int eventID);

// What command buffers reach above their area, installed by the camera area. Missing entries make the commands
// that need them do nothing.
struct CommandBufferExternals
{
    // The rendering camera's built-in texture of kind 1 to 14; null when none (or no current camera).
    RenderTexture* (*getBuiltinTarget)(int type, bool& hasCamera) = nullptr;
    void (*blit)(Texture* source, RenderTexture* destination) = nullptr;
    void (*blitWithMaterial)(Texture* source, RenderTexture* destination, Material& material, int pass) = nullptr;
};
void SetCommandBufferExternals(const CommandBufferExternals& externals);
const CommandBufferExternals& GetCommandBufferExternals();

// A list of rendering commands recorded once and replayed by cameras and lights at fixed points, or at once.
// Commands are fixed records of 32-bit words in one contiguous stream; objects are kept as instance IDs and
// resolved when the buffer runs, so a buffer keeps nothing alive. Shared by count: the script's handle, the camera
// lists and the light lists each hold a reference.
class RenderingCommandBuffer
{
public:
    static constexpr size_t kInitialCapacity = 256;
    static constexpr size_t kGrowthStep = 8192;

    RenderingCommandBuffer();
    // A private copy (count 1): the stream in a block of the same capacity, the temporary list and the name.
    RenderingCommandBuffer(const RenderingCommandBuffer& other);
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the buffer (without releasing its temporary textures).
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    const EngineString& GetName() const { return m_Name; }
    void SetName(const EngineString& name) { m_Name = name; }
    size_t GetSizeInBytes() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetStreamData() const { return m_Data; }
    // Drops the recorded commands; the temporary list and the name stay.
    void Clear() { m_Size = 0; }

    // Recording. Objects by instance ID (0 for none); a sheet is flattened into the stream when given.
    void DrawRenderer(int rendererID, int materialID, int subMeshIndex, int shaderPass);
    void DrawMesh(const Matrix4x4f& matrix, int meshID, int materialID, int subMeshIndex, int shaderPass,
                  const ShaderPropertySheet* properties);
    void DrawProcedural(const Matrix4x4f& matrix, int materialID, int shaderPass, int topology, int vertexCount,
                        int instanceCount, const ShaderPropertySheet* properties);
    void DrawProceduralIndirect(const Matrix4x4f& matrix, int materialID, int shaderPass, int topology,
                                int32_t bufferHandle, int argumentOffset, const ShaderPropertySheet* properties);
    void SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace);
    // count is clamped to 1..8 by the callers (the bindings refuse other counts).
    void SetRenderTargets(int count, const RenderTargetIdentifier* colors, const RenderTargetIdentifier& depth,
                          int mipLevel, int cubeFace);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int materialID,
              int shaderPass);
    void ClearRenderTarget(uint32_t flags, const float color[4], float depth, int stencil);
    void GetTemporaryRT(int name, int width, int height, int format, int depthKind, int filterMode, int readWrite,
                        int antiAliasing);
    void ReleaseTemporaryRT(int name);
    void SetGlobalFloat(int name, float value);
    void SetGlobalVector(int name, const Vector4f& value);
    void SetGlobalMatrix(int name, const Matrix4x4f& value);
    void SetGlobalTexture(int name, const RenderTargetIdentifier& texture);
    void SetShadowSamplingMode(const RenderTargetIdentifier& shadowMap, int mode);
    // Refused (reported) unless the callback lies in a loaded native plug-in.
    void IssuePluginEvent(PluginEventCallback callback, int eventID);

    // Appends a raw command: the code and its record words (the fuzz program's and the tests' way to write what
    // recording never writes).
    void AppendRaw(uint32_t code, const void* record, size_t recordBytes);

    // Replays the stream against the context; the device's target, matrices and the context's stencil switch are
    // as before afterwards.
    void Execute(ShaderPassContext& context);
    // Gives the textures obtained by get-temporary commands back to the pool.
    void ReleaseTemporaryTextures();
    size_t GetTemporaryTextureCount() const { return m_Temporaries.size(); }

    // The fixed record size of a code (without the code word); 0 for codes outside the table.
    static size_t GetRecordSize(uint32_t code);

    struct TemporaryTexture
    {
        int32_t name;
        RenderTexture* texture;
    };

private:
    ~RenderingCommandBuffer();

    void* AppendBytes(size_t size);
    void AppendCommand(uint32_t code, const void* record, size_t recordBytes, const ShaderPropertySheet* sheet,
                       size_t sheetSize);
    void Reserve(size_t end);

    friend class CommandBufferExecution;

    std::atomic<int32_t> m_RefCount{1};
    uint8_t* m_Data = nullptr;
    size_t m_Capacity = 0;
    size_t m_Size = 0;
    dynamic_array<TemporaryTexture> m_Temporaries;
    EngineString m_Name;
};
