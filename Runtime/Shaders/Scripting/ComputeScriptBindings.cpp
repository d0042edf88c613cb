// Scripts make compute buffers (the managed object's m_Ptr owns the native one), fill and read them back, bind
// them and dispatch compute kernels. A released buffer raises NullReferenceException "GetRef" from every call but
// the ones that make, destroy or copy counters between buffers.
#include "Runtime/Shaders/Scripting/ComputeScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/ComputeBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstdint>

namespace {
// ---- ComputeBuffer: the native buffer behind m_Ptr ----

MonoClassField* ComputeBuffer_PointerField(MonoObject* self)
{
    MonoClass* klass = self ? Mono().mono_object_get_class(self) : nullptr;
    return klass ? Mono().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
}

ComputeBuffer* ComputeBuffer_Peek(MonoObject* self)
{
    MonoClassField* field = ComputeBuffer_PointerField(self);
    ComputeBuffer* buffer = nullptr;
    if (field)
        Mono().mono_field_get_value(self, field, &buffer);
    return buffer;
}

void ComputeBuffer_Store(MonoObject* self, ComputeBuffer* buffer)
{
    if (MonoClassField* field = ComputeBuffer_PointerField(self))
        Mono().mono_field_set_value(self, field, &buffer);
}

// The handle rule: a null or released buffer raises "GetRef".
ComputeBuffer& ComputeBuffer_Ref(MonoObject* self)
{
    return ScriptingHandleRef(ComputeBuffer_Peek(self));
}

void ComputeBuffer_DestroyBuffer(MonoObject* self)
{
    ComputeBuffer* buffer = ComputeBuffer_Peek(self);
    if (!buffer)
        return;
    ComputeBuffer_Store(self, nullptr);
    DeleteWithLabel(buffer, kMemGfxDevice);
}

void ComputeBuffer_InitBuffer(MonoObject* self, int32_t count, int32_t stride, int32_t type)
{
    if (!self)
        return;
    ComputeBuffer_DestroyBuffer(self);
    // The managed constructor refuses counts and strides below 1.
    if (count < 1 || stride < 1)
        return;
    ComputeBuffer_Store(self,
                        NewWithLabel<ComputeBuffer>(kMemGfxDevice, uint32_t(count), uint32_t(stride), uint32_t(type)));
}

int32_t ComputeBuffer_get_count(MonoObject* self)
{
    return int32_t(ComputeBuffer_Ref(self).GetCount());
}

int32_t ComputeBuffer_get_stride(MonoObject* self)
{
    return int32_t(ComputeBuffer_Ref(self).GetStride());
}

// The array's first element and its byte size (length x the element size the managed side gives), never past the
// array's own bytes: a marshalled size can exceed the managed element's (a bool is 4 bytes marshalled, 1 held).
void* ArrayBytes(MonoArray* array, int32_t elementSize, size_t& bytes)
{
    bytes = 0;
    const size_t length = ScriptingArrayLength(array);
    if (!array || length == 0 || elementSize <= 0)
        return nullptr;
    MonoClass* klass = Mono().mono_object_get_class(reinterpret_cast<MonoObject*>(array));
    const int32_t held = klass ? Mono().mono_array_element_size(klass) : 0;
    if (held <= 0)
        return nullptr;
    bytes = length * size_t(std::min(elementSize, held));
    return Mono().mono_array_addr_with_size(array, held, 0);
}

void ComputeBuffer_InternalSetData(MonoObject* self, MonoArray* data, int32_t elementSize)
{
    ComputeBuffer& buffer = ComputeBuffer_Ref(self);
    size_t bytes = 0;
    const void* source = ArrayBytes(data, elementSize, bytes);
    buffer.SetData(source, bytes);
}

void ComputeBuffer_InternalGetData(MonoObject* self, MonoArray* data, int32_t elementSize)
{
    ComputeBuffer& buffer = ComputeBuffer_Ref(self);
    size_t bytes = 0;
    void* destination = ArrayBytes(data, elementSize, bytes);
    buffer.GetData(destination, bytes);
}

void ComputeBuffer_CopyCount(MonoObject* source, MonoObject* destination, int32_t destinationOffset)
{
    ComputeBuffer::CopyCount(ComputeBuffer_Peek(source), ComputeBuffer_Peek(destination), uint32_t(destinationOffset));
}

// A buffer argument: null or released raises "GetRef" before anything else is looked at.
ComputeBufferID BufferArgument(MonoObject* buffer)
{
    ComputeBuffer* native = buffer ? ComputeBuffer_Peek(buffer) : nullptr;
    if (!native)
        RaiseNullExceptionWithMessage("GetRef");
    return native->GetBufferHandle();
}

// ---- ComputeShader ----

FastPropertyName PropertyNameArg(MonoString* name)
{
    FastPropertyName property;
    if (name) {
        const EngineString text = ScriptingStringArg(name).ToUTF8();
        property.SetIndex(GetFastPropertyIndex(text.c_str()));
    }
    return property;
}

int32_t ComputeShader_FindKernel(MonoObject* self, MonoString* name)
{
    const FastPropertyName property = PropertyNameArg(name);
    return ScriptingThis<ComputeShader>(self).FindKernel(property);
}

void ComputeShader_SetFloat(MonoObject* self, MonoString* name, float value)
{
    const FastPropertyName property = PropertyNameArg(name);
    ScriptingThis<ComputeShader>(self).SetValueParam(property, sizeof(value), &value);
}

void ComputeShader_SetInt(MonoObject* self, MonoString* name, int32_t value)
{
    const FastPropertyName property = PropertyNameArg(name);
    ScriptingThis<ComputeShader>(self).SetValueParam(property, sizeof(value), &value);
}

void ComputeShader_INTERNAL_CALL_SetVector(MonoObject* self, MonoString* name, const Vector4f* value)
{
    const FastPropertyName property = PropertyNameArg(name);
    ComputeShader& shader = ScriptingThis<ComputeShader>(self);
    RaiseNullExceptionIfNull(value);
    shader.SetValueParam(property, sizeof(Vector4f), value);
}

void ComputeShader_SetValues(MonoObject* self, MonoString* name, MonoArray* values)
{
    const FastPropertyName property = PropertyNameArg(name);
    ComputeShader& shader = ScriptingThis<ComputeShader>(self);
    size_t bytes = 0;
    const void* data = ArrayBytes(values, 4, bytes);
    if (data)
        shader.SetValueParam(property, bytes, data);
}

void ComputeShader_SetTexture(MonoObject* self, int32_t kernel, MonoString* name, MonoObject* texture)
{
    const FastPropertyName property = PropertyNameArg(name);
    Object* native = texture ? ScriptingObjectGetCachedPtr(texture) : nullptr;
    Texture* found = native && IsDerivedFrom(*native, Texture::kClassID) ? static_cast<Texture*>(native) : nullptr;
    if (!found)
        RaiseNullException();
    ScriptingThis<ComputeShader>(self).SetTextureParam(kernel, property, found->GetDeviceTextureId(),
                                                       found->GetDimension());
}

void ComputeShader_SetBuffer(MonoObject* self, int32_t kernel, MonoString* name, MonoObject* buffer)
{
    const FastPropertyName property = PropertyNameArg(name);
    const ComputeBufferID handle = BufferArgument(buffer);
    ScriptingThis<ComputeShader>(self).SetBufferParam(kernel, property, handle);
}

void ComputeShader_Dispatch(MonoObject* self, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    ScriptingThis<ComputeShader>(self).Dispatch(kernel, x, y, z);
}

// ---- Material, Shader and Graphics calls taking a buffer ----

void Material_SetBuffer(MonoObject* self, MonoString* name, MonoObject* buffer)
{
    const FastPropertyName property = PropertyNameArg(name);
    const ComputeBufferID handle = BufferArgument(buffer);
    ScriptingThis<Material>(self).SetBuffer(property, handle);
}

void Shader_SetGlobalBuffer(MonoString* name, MonoObject* buffer)
{
    const FastPropertyName property = PropertyNameArg(name);
    const ComputeBufferID handle = BufferArgument(buffer);
    if (ShaderPassContext* context = GetShaderPassContext())
        context->globalProperties.SetComputeBuffer(property, handle);
}

// A missing argument buffer is told, not raised: the draw is skipped and the script goes on.
void Graphics_DrawProceduralIndirect(int32_t topology, MonoObject* buffer, int32_t byteOffset)
{
    ComputeBuffer* native = buffer ? ComputeBuffer_Peek(buffer) : nullptr;
    if (!native) {
        ORBEL_ERROR("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    DrawProceduralIndirectNow(topology, native->GetBufferHandle(), uint32_t(byteOffset));
}

void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, MonoObject* buffer)
{
    const ComputeBufferID handle = ComputeBuffer_Ref(buffer).GetBufferHandle();
    if (GfxDevice* device = GetGfxDevice())
        device->SetRandomWriteTargetBuffer(index, handle);
}

const char* const kComputeNames[] = {
    "OrbelEngine.ComputeBuffer::InitBuffer",
    "OrbelEngine.ComputeBuffer::DestroyBuffer",
    "OrbelEngine.ComputeBuffer::get_count",
    "OrbelEngine.ComputeBuffer::get_stride",
    "OrbelEngine.ComputeBuffer::InternalSetData",
    "OrbelEngine.ComputeBuffer::InternalGetData",
    "OrbelEngine.ComputeBuffer::CopyCount",
    "OrbelEngine.ComputeShader::FindKernel",
    "OrbelEngine.ComputeShader::SetFloat",
    "OrbelEngine.ComputeShader::SetInt",
    "OrbelEngine.ComputeShader::INTERNAL_CALL_SetVector",
    "OrbelEngine.ComputeShader::Internal_SetFloats",
    "OrbelEngine.ComputeShader::Internal_SetInts",
    "OrbelEngine.ComputeShader::SetTexture",
    "OrbelEngine.ComputeShader::SetBuffer",
    "OrbelEngine.ComputeShader::Dispatch",
    "OrbelEngine.Material::SetBuffer",
    "OrbelEngine.Shader::SetGlobalBuffer",
    "OrbelEngine.Graphics::DrawProceduralIndirect",
    "OrbelEngine.Graphics::Internal_SetRandomWriteTargetBuffer",
    nullptr,
};

const void* const kComputeFunctions[] = {
    InternalCallEntry(&ComputeBuffer_InitBuffer),
    InternalCallEntry(&ComputeBuffer_DestroyBuffer),
    InternalCallEntry(&ComputeBuffer_get_count),
    InternalCallEntry(&ComputeBuffer_get_stride),
    InternalCallEntry(&ComputeBuffer_InternalSetData),
    InternalCallEntry(&ComputeBuffer_InternalGetData),
    InternalCallEntry(&ComputeBuffer_CopyCount),
    InternalCallEntry(&ComputeShader_FindKernel),
    InternalCallEntry(&ComputeShader_SetFloat),
    InternalCallEntry(&ComputeShader_SetInt),
    InternalCallEntry(&ComputeShader_INTERNAL_CALL_SetVector),
    InternalCallEntry(&ComputeShader_SetValues),
    InternalCallEntry(&ComputeShader_SetValues),
    InternalCallEntry(&ComputeShader_SetTexture),
    InternalCallEntry(&ComputeShader_SetBuffer),
    InternalCallEntry(&ComputeShader_Dispatch),
    InternalCallEntry(&Material_SetBuffer),
    InternalCallEntry(&Shader_SetGlobalBuffer),
    InternalCallEntry(&Graphics_DrawProceduralIndirect),
    InternalCallEntry(&Graphics_Internal_SetRandomWriteTargetBuffer),
};
static_assert(sizeof(kComputeNames) / sizeof(kComputeNames[0]) ==
                  sizeof(kComputeFunctions) / sizeof(kComputeFunctions[0]) + 1,
              "one function per name");
} // namespace

ComputeBuffer* ScriptingComputeBufferOf(MonoObject* buffer)
{
    return buffer ? ComputeBuffer_Peek(buffer) : nullptr;
}

void RegisterComputeBindings()
{
    RegisterInternalCallFamily(kComputeNames, kComputeFunctions);
}
