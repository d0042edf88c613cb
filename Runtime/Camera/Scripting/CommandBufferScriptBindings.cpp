// The internal calls of OrbelEngine.Rendering.CommandBuffer (a handle class: its first field holds the native
// buffer) and the camera members that attach buffers to camera events.
#include "Runtime/Camera/Scripting/CommandBufferScriptBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/CommandBuffer/CommandBufferHandles.h"
#include "Runtime/CommandBuffer/CommandBufferLists.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/GfxDevice/ComputeBuffer.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/Scripting/ComputeScriptBindings.h"
#include "Runtime/Shaders/Scripting/ScriptingPropertyBlock.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

namespace {
RenderingCommandBuffer* BufferOf(MonoObject* handle)
{
    return CommandBufferOfHandle(handle);
}

// Every recording call names a live buffer, else NullReferenceException "GetRef".
RenderingCommandBuffer& BufferRef(MonoObject* self)
{
    return ScriptingHandleRef(BufferOf(self));
}

// Objects are recorded by instance ID; a null or destroyed one is 0.
int InstanceIDOf(MonoObject* object)
{
    const Object* native = object ? ScriptingObjectGetCachedPtr(object) : nullptr;
    return native ? native->GetInstanceID() : 0;
}

// The managed identifier's layout: kind, name, instance ID.
struct ManagedTargetIdentifier
{
    int32_t type;
    int32_t name;
    int32_t instanceID;
};

RenderTargetIdentifier TargetOf(const ManagedTargetIdentifier* managed)
{
    RaiseNullExceptionIfNull(managed);
    RenderTargetIdentifier target;
    target.type = managed->type;
    target.name = managed->name;
    target.instanceID = managed->instanceID;
    return target;
}

// A draw's block is copied into the stream behind its command; a null, destroyed or empty block adds nothing.
const ShaderPropertySheet* RecordedBlock(MonoObject* block)
{
    const ShaderPropertySheet* sheet = ScriptingPropertyBlockForDraw(block);
    return sheet && sheet->GetPropertyCount() != 0 ? sheet : nullptr;
}

RenderTargetIdentifier TextureTarget(MonoObject* texture)
{
    RenderTargetIdentifier target;
    target.type = kRenderTargetTextureObject;
    target.name = -1;
    target.instanceID = InstanceIDOf(texture);
    return target;
}

void CommandBuffer_InitBuffer(MonoObject* self)
{
    if (!self)
        RaiseNullException();
    RenderingCommandBuffer* previous = BufferOf(self);
    SetWrappedNativePointer(self, new RenderingCommandBuffer());
    if (previous)
        previous->Release();
}

// The handle is cleared before the reference goes, so a second call finds nothing to drop.
void CommandBuffer_ReleaseBuffer(MonoObject* self)
{
    RenderingCommandBuffer* buffer = BufferOf(self);
    if (!buffer)
        return;
    SetWrappedNativePointer(self, nullptr);
    buffer->Release();
}

MonoString* CommandBuffer_get_name(MonoObject* self)
{
    return ScriptingStringFromUTF8(BufferRef(self).GetName().c_str());
}

void CommandBuffer_set_name(MonoObject* self, MonoString* value)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    buffer.SetName(ScriptingStringArg(value).ToUTF8());
}

int32_t CommandBuffer_get_sizeInBytes(MonoObject* self)
{
    return static_cast<int32_t>(BufferRef(self).GetSizeInBytes());
}

void CommandBuffer_Clear(MonoObject* self)
{
    BufferRef(self).Clear();
}

void CommandBuffer_INTERNAL_CALL_DrawMesh(MonoObject* self, MonoObject* mesh, const Matrix4x4f* matrix,
                                          MonoObject* material, int32_t subMeshIndex, int32_t shaderPass,
                                          MonoObject* properties)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    RaiseNullExceptionIfNull(matrix);
    buffer.DrawMesh(*matrix, InstanceIDOf(mesh), InstanceIDOf(material), subMeshIndex, shaderPass,
                    RecordedBlock(properties));
}

void CommandBuffer_DrawRenderer(MonoObject* self, MonoObject* renderer, MonoObject* material, int32_t subMeshIndex,
                                int32_t shaderPass)
{
    BufferRef(self).DrawRenderer(InstanceIDOf(renderer), InstanceIDOf(material), subMeshIndex, shaderPass);
}

void CommandBuffer_INTERNAL_CALL_DrawProcedural(MonoObject* self, const Matrix4x4f* matrix, MonoObject* material,
                                                int32_t shaderPass, int32_t topology, int32_t vertexCount,
                                                int32_t instanceCount, MonoObject* properties)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    RaiseNullExceptionIfNull(matrix);
    buffer.DrawProcedural(*matrix, InstanceIDOf(material), shaderPass, topology, vertexCount, instanceCount,
                          RecordedBlock(properties));
}

// The argument buffer is looked at before the handle: a missing one is reported even on a released command buffer.
void CommandBuffer_INTERNAL_CALL_DrawProceduralIndirect(MonoObject* self, const Matrix4x4f* matrix,
                                                        MonoObject* material, int32_t shaderPass, int32_t topology,
                                                        MonoObject* bufferWithArgs, int32_t argsOffset,
                                                        MonoObject* properties)
{
    const ComputeBuffer* arguments = ScriptingComputeBufferOf(bufferWithArgs);
    if (!arguments) {
        ORBEL_ERROR("CommandBuffer.DrawProceduralIndirect with null buffer");
        return;
    }
    RenderingCommandBuffer& buffer = BufferRef(self);
    RaiseNullExceptionIfNull(matrix);
    buffer.DrawProceduralIndirect(*matrix, InstanceIDOf(material), shaderPass, topology,
                                  static_cast<int32_t>(arguments->GetBufferHandle()), argsOffset,
                                  RecordedBlock(properties));
}

void CommandBuffer_SetRenderTarget_Single(MonoObject* self, const ManagedTargetIdentifier* target, int32_t mipLevel,
                                          int32_t cubeFace)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    buffer.SetRenderTarget(TargetOf(target), mipLevel, cubeFace);
}

void CommandBuffer_SetRenderTarget_ColDepth(MonoObject* self, const ManagedTargetIdentifier* color,
                                            const ManagedTargetIdentifier* depth, int32_t mipLevel, int32_t cubeFace)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    const RenderTargetIdentifier colorTarget = TargetOf(color);
    buffer.SetRenderTargets(1, &colorTarget, TargetOf(depth), mipLevel, cubeFace);
}

// A count outside 1..8 is refused before the handle is looked at, and records nothing.
void CommandBuffer_SetRenderTarget_Multiple(MonoObject* self, MonoArray* colors, const ManagedTargetIdentifier* depth)
{
    const size_t count = ScriptingArrayLength(colors);
    if (count < 1 || count > static_cast<size_t>(kMaxCommandBufferColorTargets)) {
        ORBEL_ERROR("Invalid color buffer count for SetRenderTarget");
        return;
    }
    RenderingCommandBuffer& buffer = BufferRef(self);
    RenderTargetIdentifier table[kMaxCommandBufferColorTargets];
    for (RenderTargetIdentifier& entry : table)
        entry = TextureTarget(nullptr);
    const auto* managed = reinterpret_cast<const ManagedTargetIdentifier*>(ScriptingArrayElements(colors));
    for (size_t index = 0; index < count; ++index)
        table[index] = TargetOf(&managed[index]);
    buffer.SetRenderTargets(static_cast<int>(count), table, TargetOf(depth), 0, -1);
}

void CommandBuffer_Blit_Texture(MonoObject* self, MonoObject* source, const ManagedTargetIdentifier* destination,
                                MonoObject* material, int32_t pass)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    buffer.Blit(TextureTarget(source), TargetOf(destination), InstanceIDOf(material), pass);
}

void CommandBuffer_Blit_Identifier(MonoObject* self, const ManagedTargetIdentifier* source,
                                   const ManagedTargetIdentifier* destination, MonoObject* material, int32_t pass)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    buffer.Blit(TargetOf(source), TargetOf(destination), InstanceIDOf(material), pass);
}

void CommandBuffer_GetTemporaryRT(MonoObject* self, int32_t name, int32_t width, int32_t height, int32_t depthBits,
                                  int32_t filterMode, int32_t format, int32_t readWrite, int32_t antiAliasing)
{
    const int depthKind = depthBits <= 0 ? 0 : (depthBits <= 16 ? 1 : 2);
    BufferRef(self).GetTemporaryRT(name, width, height, format, depthKind, filterMode, readWrite, antiAliasing);
}

void CommandBuffer_ReleaseTemporaryRT(MonoObject* self, int32_t name)
{
    BufferRef(self).ReleaseTemporaryRT(name);
}

constexpr uint32_t kClearColor = 1;
constexpr uint32_t kClearDepthAndStencil = 6;

void CommandBuffer_INTERNAL_CALL_ClearRenderTarget(MonoObject* self, int32_t clearDepth, int32_t clearColor,
                                                   const float* color, float depth)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    RaiseNullExceptionIfNull(color);
    const uint32_t flags =
        (ScriptingBoolArg(clearColor) ? kClearColor : 0) | (ScriptingBoolArg(clearDepth) ? kClearDepthAndStencil : 0);
    buffer.ClearRenderTarget(flags, color, depth, 0);
}

void CommandBuffer_SetGlobalFloat(MonoObject* self, int32_t name, float value)
{
    BufferRef(self).SetGlobalFloat(name, value);
}

// Vectors and colours alike: a colour is recorded as it comes.
void CommandBuffer_INTERNAL_CALL_SetGlobalVector(MonoObject* self, int32_t name, const Vector4f* value)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    RaiseNullExceptionIfNull(value);
    buffer.SetGlobalVector(name, *value);
}

void CommandBuffer_INTERNAL_CALL_SetGlobalMatrix(MonoObject* self, int32_t name, const Matrix4x4f* value)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    RaiseNullExceptionIfNull(value);
    buffer.SetGlobalMatrix(name, *value);
}

void CommandBuffer_SetGlobalTexture_Impl(MonoObject* self, int32_t name, const ManagedTargetIdentifier* texture)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    buffer.SetGlobalTexture(name, TargetOf(texture));
}

void CommandBuffer_SetShadowSamplingMode_Impl(MonoObject* self, const ManagedTargetIdentifier* shadowMap, int32_t mode)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    buffer.SetShadowSamplingMode(TargetOf(shadowMap), mode);
}

// The whole address goes to the plug-in check; a callback outside a loaded plug-in is refused there.
void CommandBuffer_IssuePluginEventInternal(MonoObject* self, intptr_t callback, int32_t eventID)
{
    BufferRef(self).IssuePluginEvent(reinterpret_cast<PluginEventCallback>(callback), eventID);
}

// Events come from a script enum: any other value is refused before a list is touched.
Camera& CameraForEvent(MonoObject* self, int32_t event)
{
    Camera& camera = ScriptingThis<Camera>(self);
    if (!camera.GetCommandBuffers().IsValidEvent(event))
        RaiseArgumentException("Invalid camera event %d", event);
    return camera;
}

void Camera_AddCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    CameraForEvent(self, event).AddCommandBuffer(event, BufferOf(buffer));
}

void Camera_RemoveCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    CameraForEvent(self, event).RemoveCommandBuffer(event, BufferOf(buffer));
}

void Camera_RemoveCommandBuffers(MonoObject* self, int32_t event)
{
    CameraForEvent(self, event).RemoveCommandBuffers(event);
}

void Camera_RemoveAllCommandBuffers(MonoObject* self)
{
    ScriptingThis<Camera>(self).RemoveAllCommandBuffers();
}

int32_t Camera_get_commandBufferCount(MonoObject* self)
{
    return ScriptingThis<Camera>(self).GetCommandBuffers().Count();
}

MonoArray* Camera_GetCommandBuffers(MonoObject* self, int32_t event)
{
    return NewCommandBufferHandleArray(CameraForEvent(self, event).GetCommandBuffers(), event);
}

const char* const kCommandBufferNames[] = {
    "OrbelEngine.Rendering.CommandBuffer::InitBuffer",
    "OrbelEngine.Rendering.CommandBuffer::ReleaseBuffer",
    "OrbelEngine.Rendering.CommandBuffer::get_name",
    "OrbelEngine.Rendering.CommandBuffer::set_name",
    "OrbelEngine.Rendering.CommandBuffer::get_sizeInBytes",
    "OrbelEngine.Rendering.CommandBuffer::Clear",
    "OrbelEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawMesh",
    "OrbelEngine.Rendering.CommandBuffer::DrawRenderer",
    "OrbelEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawProcedural",
    "OrbelEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawProceduralIndirect",
    "OrbelEngine.Rendering.CommandBuffer::SetRenderTarget_Single",
    "OrbelEngine.Rendering.CommandBuffer::SetRenderTarget_ColDepth",
    "OrbelEngine.Rendering.CommandBuffer::SetRenderTarget_Multiple",
    "OrbelEngine.Rendering.CommandBuffer::Blit_Texture",
    "OrbelEngine.Rendering.CommandBuffer::Blit_Identifier",
    "OrbelEngine.Rendering.CommandBuffer::GetTemporaryRT",
    "OrbelEngine.Rendering.CommandBuffer::ReleaseTemporaryRT",
    "OrbelEngine.Rendering.CommandBuffer::INTERNAL_CALL_ClearRenderTarget",
    "OrbelEngine.Rendering.CommandBuffer::SetGlobalFloat",
    "OrbelEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalVector",
    "OrbelEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalColor",
    "OrbelEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalMatrix",
    "OrbelEngine.Rendering.CommandBuffer::SetGlobalTexture_Impl",
    "OrbelEngine.Rendering.CommandBuffer::SetShadowSamplingMode_Impl",
    "OrbelEngine.Rendering.CommandBuffer::IssuePluginEventInternal",
    "OrbelEngine.Camera::AddCommandBuffer",
    "OrbelEngine.Camera::RemoveCommandBuffer",
    "OrbelEngine.Camera::RemoveCommandBuffers",
    "OrbelEngine.Camera::RemoveAllCommandBuffers",
    "OrbelEngine.Camera::get_commandBufferCount",
    "OrbelEngine.Camera::GetCommandBuffers",
    nullptr,
};

const void* const kCommandBufferFunctions[] = {
    InternalCallEntry(&CommandBuffer_InitBuffer),
    InternalCallEntry(&CommandBuffer_ReleaseBuffer),
    InternalCallEntry(&CommandBuffer_get_name),
    InternalCallEntry(&CommandBuffer_set_name),
    InternalCallEntry(&CommandBuffer_get_sizeInBytes),
    InternalCallEntry(&CommandBuffer_Clear),
    InternalCallEntry(&CommandBuffer_INTERNAL_CALL_DrawMesh),
    InternalCallEntry(&CommandBuffer_DrawRenderer),
    InternalCallEntry(&CommandBuffer_INTERNAL_CALL_DrawProcedural),
    InternalCallEntry(&CommandBuffer_INTERNAL_CALL_DrawProceduralIndirect),
    InternalCallEntry(&CommandBuffer_SetRenderTarget_Single),
    InternalCallEntry(&CommandBuffer_SetRenderTarget_ColDepth),
    InternalCallEntry(&CommandBuffer_SetRenderTarget_Multiple),
    InternalCallEntry(&CommandBuffer_Blit_Texture),
    InternalCallEntry(&CommandBuffer_Blit_Identifier),
    InternalCallEntry(&CommandBuffer_GetTemporaryRT),
    InternalCallEntry(&CommandBuffer_ReleaseTemporaryRT),
    InternalCallEntry(&CommandBuffer_INTERNAL_CALL_ClearRenderTarget),
    InternalCallEntry(&CommandBuffer_SetGlobalFloat),
    InternalCallEntry(&CommandBuffer_INTERNAL_CALL_SetGlobalVector),
    InternalCallEntry(&CommandBuffer_INTERNAL_CALL_SetGlobalVector),
    InternalCallEntry(&CommandBuffer_INTERNAL_CALL_SetGlobalMatrix),
    InternalCallEntry(&CommandBuffer_SetGlobalTexture_Impl),
    InternalCallEntry(&CommandBuffer_SetShadowSamplingMode_Impl),
    InternalCallEntry(&CommandBuffer_IssuePluginEventInternal),
    InternalCallEntry(&Camera_AddCommandBuffer),
    InternalCallEntry(&Camera_RemoveCommandBuffer),
    InternalCallEntry(&Camera_RemoveCommandBuffers),
    InternalCallEntry(&Camera_RemoveAllCommandBuffers),
    InternalCallEntry(&Camera_get_commandBufferCount),
    InternalCallEntry(&Camera_GetCommandBuffers),
};
static_assert(sizeof(kCommandBufferNames) / sizeof(kCommandBufferNames[0]) ==
                  sizeof(kCommandBufferFunctions) / sizeof(kCommandBufferFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterCommandBufferBindings()
{
    RegisterInternalCallFamily(kCommandBufferNames, kCommandBufferFunctions);
}
