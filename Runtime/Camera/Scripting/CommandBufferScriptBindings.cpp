// The internal calls of OrbelEngine.Rendering.CommandBuffer (a handle class: its first field holds the native
// buffer) and the camera members that attach buffers to camera events.
#include "Runtime/Camera/Scripting/CommandBufferScriptBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/CommandBuffer/CommandBufferLists.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object.h"

#include <cstring>

namespace {
RenderingCommandBuffer* BufferOf(MonoObject* handle)
{
    return handle ? GetWrappedNative<RenderingCommandBuffer>(handle) : nullptr;
}

// Every recording call names a live buffer, else NullReferenceException "GetRef".
RenderingCommandBuffer& BufferRef(MonoObject* self)
{
    RenderingCommandBuffer* buffer = BufferOf(self);
    if (!buffer)
        RaiseNullExceptionWithMessage("GetRef");
    return *buffer;
}

// Objects are recorded by instance ID; a null or destroyed one is 0.
int InstanceIDOf(MonoObject* object)
{
    const Object* native = object ? ScriptingObjectGetCachedPtr(object) : nullptr;
    return native ? native->GetInstanceID() : 0;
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
                                          MonoObject* material, int32_t subMeshIndex, int32_t shaderPass, MonoObject*)
{
    RenderingCommandBuffer& buffer = BufferRef(self);
    RaiseNullExceptionIfNull(matrix);
    buffer.DrawMesh(*matrix, InstanceIDOf(mesh), InstanceIDOf(material), subMeshIndex, shaderPass, nullptr);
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

const char* const kCommandBufferNames[] = {
    "OrbelEngine.Rendering.CommandBuffer::InitBuffer",
    "OrbelEngine.Rendering.CommandBuffer::ReleaseBuffer",
    "OrbelEngine.Rendering.CommandBuffer::get_name",
    "OrbelEngine.Rendering.CommandBuffer::set_name",
    "OrbelEngine.Rendering.CommandBuffer::get_sizeInBytes",
    "OrbelEngine.Rendering.CommandBuffer::Clear",
    "OrbelEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawMesh",
    "OrbelEngine.Camera::AddCommandBuffer",
    "OrbelEngine.Camera::RemoveCommandBuffer",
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
    InternalCallEntry(&Camera_AddCommandBuffer),
    InternalCallEntry(&Camera_RemoveCommandBuffer),
};
static_assert(sizeof(kCommandBufferNames) / sizeof(kCommandBufferNames[0]) ==
                  sizeof(kCommandBufferFunctions) / sizeof(kCommandBufferFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterCommandBufferBindings()
{
    RegisterInternalCallFamily(kCommandBufferNames, kCommandBufferFunctions);
}
