#include "Runtime/Renderers/Scripting/GraphicsScriptBindings.h"

#include "Runtime/Camera/Blitter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/CommandBuffer/CommandBufferHandles.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightShaderParams.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Renderers/MeshIntermediateRenderer.h"
#include "Runtime/Shaders/ImmediateModeState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Scripting/ScriptingPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Scripting/ScriptingRenderBuffer.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr int kMaxColorBuffers = 8;

// The records behind Graphics.DrawMesh, as the managed side lays them out.
struct DrawMeshTRArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Quaternionf rotation;
    Vector3f position;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t reflectionProbeAnchorInstanceID;
};
struct DrawMeshMatrixArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t reflectionProbeAnchorInstanceID;
};

// The value part of Graphics.DrawTexture's arguments; the texture and the material travel beside it.
struct DrawTextureArguments
{
    Rectf screenRect;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    PackedColor32 color;
};

template <typename T> T* CachedPtr(MonoObject* object)
{
    return static_cast<T*>(object ? ScriptingObjectGetCachedPtr(object) : nullptr);
}

template <typename T> const T* ArrayElements(MonoArray* array)
{
    return reinterpret_cast<const T*>(ScriptingArrayElements(array));
}

// ---- MaterialPropertyBlock: a counted sheet behind the handle's first field ----

ShaderPropertySheet& BlockRef(MonoObject* self)
{
    return ScriptingHandleRef(ScriptingPropertyBlockOf(self));
}

void MaterialPropertyBlock_InitBlock(MonoObject* self)
{
    if (!self)
        RaiseNullException();
    ShaderPropertySheet* previous = ScriptingPropertyBlockOf(self);
    SetWrappedNativePointer(self, ShaderPropertySheet::Create(kMemShader));
    if (previous)
        previous->Release();
}

// The handle forgets the sheet before its reference goes: a second call (finaliser after a dispose) drops nothing.
void MaterialPropertyBlock_DestroyBlock(MonoObject* self)
{
    ShaderPropertySheet* sheet = ScriptingPropertyBlockOf(self);
    if (!sheet)
        return;
    SetWrappedNativePointer(self, nullptr);
    sheet->Release();
}

int32_t MaterialPropertyBlock_get_isEmpty(MonoObject* self)
{
    return ScriptingBool(BlockRef(self).GetPropertyCount() == 0);
}

void MaterialPropertyBlock_SetFloat(MonoObject* self, int32_t nameID, float value)
{
    BlockRef(self).SetFloat(FastPropertyName::FromIndex(nameID), value);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetVector(MonoObject* self, int32_t nameID, const Vector4f* value)
{
    BlockRef(self).SetVector(FastPropertyName::FromIndex(nameID), *value);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetColor(MonoObject* self, int32_t nameID, const Vector4f* value)
{
    BlockRef(self).SetVector(FastPropertyName::FromIndex(nameID), *value, true);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetMatrix(MonoObject* self, int32_t nameID, const Matrix4x4f* value)
{
    BlockRef(self).SetMatrix(FastPropertyName::FromIndex(nameID), *value);
}

float MaterialPropertyBlock_GetFloat(MonoObject* self, int32_t nameID)
{
    const ShaderPropertySheet& sheet = BlockRef(self);
    const int index = sheet.FindProperty(FastPropertyName::FromIndex(nameID), kShaderPropFloat);
    return index < 0 ? 0.0f : sheet.GetFloatAt(index);
}

void MaterialPropertyBlock_INTERNAL_CALL_GetVector(MonoObject* self, int32_t nameID, Vector4f* result)
{
    const ShaderPropertySheet& sheet = BlockRef(self);
    const int index = sheet.FindProperty(FastPropertyName::FromIndex(nameID), kShaderPropVector);
    *result = index < 0 ? Vector4f(0.0f, 0.0f, 0.0f, 0.0f) : sheet.GetVectorAt(index);
}

void MaterialPropertyBlock_INTERNAL_CALL_GetMatrix(MonoObject* self, int32_t nameID, Matrix4x4f* result)
{
    const ShaderPropertySheet& sheet = BlockRef(self);
    const int index = sheet.FindProperty(FastPropertyName::FromIndex(nameID), kShaderPropMatrix);
    if (index < 0)
        result->SetIdentity();
    else
        *result = sheet.GetMatrixAt(index);
}

// The texture's device identifier and dimension; a null or destroyed texture is refused before the block is read.
void MaterialPropertyBlock_SetTexture(MonoObject* self, int32_t nameID, MonoObject* texture)
{
    Object* native = texture ? ScriptingObjectGetCachedPtr(texture) : nullptr;
    if (!native || !IsDerivedFrom(*native, Texture::kClassID))
        RaiseArgumentException("texture is null");
    const Texture& value = static_cast<const Texture&>(*native);
    BlockRef(self).SetTextureWithDimension(FastPropertyName::FromIndex(nameID), value.GetDeviceTextureId(),
                                           value.GetDimension());
}

// The texture that owns the stored device identifier; null when the name holds none or its texture is gone.
MonoObject* MaterialPropertyBlock_GetTexture(MonoObject* self, int32_t nameID)
{
    const ShaderPropertySheet& sheet = BlockRef(self);
    const int index = sheet.FindProperty(FastPropertyName::FromIndex(nameID), kShaderPropTexture);
    const TextureID id = index < 0 ? 0 : sheet.GetTextureAt(index).texture;
    return id == 0 ? nullptr : ScriptingWrapperFor(Texture::FindTextureWithID(id));
}

void MaterialPropertyBlock_Clear(MonoObject* self)
{
    BlockRef(self).Clear(true);
}

// ---- Graphics ----

void DrawMeshWithMatrix(const DrawMeshMatrixArguments& arguments, MonoObject* material, MonoObject* mesh,
                        MonoObject* camera, MonoObject* properties)
{
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
        arguments.matrix, CachedPtr<Mesh>(mesh), PPtr<Material>(ScriptingObjectGetInstanceID(material)),
        arguments.layer, arguments.castShadows, ScriptingBoolArg(arguments.receiveShadows), arguments.subMeshIndex,
        CachedPtr<Camera>(camera));
    if (!renderer)
        return;
    if (arguments.reflectionProbeAnchorInstanceID != 0) {
        renderer->m_ReflectionProbeUsage = 3;
        renderer->m_ProbeAnchor = arguments.reflectionProbeAnchorInstanceID;
    }
    // The renderer draws the block as it is now: later changes by the script stay out of this draw.
    if (const ShaderPropertySheet* block = ScriptingPropertyBlockForDraw(properties)) {
        ShaderPropertySheet* copy = NewWithLabel<ShaderPropertySheet>(kMemRenderer, kMemRenderer, *block);
        renderer->SetPropertyBlock(copy);
        copy->Release();
    }
}

void Graphics_Internal_DrawMeshTR(const DrawMeshTRArguments* arguments, MonoObject* properties, MonoObject* material,
                                  MonoObject* mesh, MonoObject* camera)
{
    DrawMeshMatrixArguments withMatrix;
    withMatrix.layer = arguments->layer;
    withMatrix.subMeshIndex = arguments->subMeshIndex;
    withMatrix.matrix.SetTRS(arguments->position, arguments->rotation, Vector3f(1.0f, 1.0f, 1.0f));
    withMatrix.castShadows = arguments->castShadows;
    withMatrix.receiveShadows = arguments->receiveShadows;
    withMatrix.reflectionProbeAnchorInstanceID = arguments->reflectionProbeAnchorInstanceID;
    DrawMeshWithMatrix(withMatrix, material, mesh, camera, properties);
}

void Graphics_Internal_DrawMeshMatrix(const DrawMeshMatrixArguments* arguments, MonoObject* properties,
                                      MonoObject* material, MonoObject* mesh, MonoObject* camera)
{
    DrawMeshWithMatrix(*arguments, material, mesh, camera, properties);
}

void Graphics_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    DrawProceduralNow(topology, vertexCount, instanceCount);
}

// Checks the pass a script set last before touching the mesh: without one (or with its shader gone) nothing
// else happens, whatever the mesh.
void DrawMeshNowWithMatrix(MonoObject* meshObject, int32_t subMeshIndex, const Matrix4x4f& matrix)
{
    const ImmediateModeState& state = GetImmediateModeState();
    if (!PPtr<Shader>(state.shaderInstanceID).Resolve()) {
        ORBEL_ERROR("DrawMesh requires material.SetPass before!");
        return;
    }
    Mesh& mesh = ScriptingThis<Mesh>(meshObject);
    if (state.channels)
        DrawMeshNow(*state.channels, mesh, matrix, 0, subMeshIndex);
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow1(MonoObject* mesh, int32_t subMeshIndex, const Vector3f* position,
                                                  const Quaternionf* rotation)
{
    Matrix4x4f matrix;
    matrix.SetTRS(*position, *rotation, Vector3f(1.0f, 1.0f, 1.0f));
    DrawMeshNowWithMatrix(mesh, subMeshIndex, matrix);
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(MonoObject* mesh, int32_t subMeshIndex, const Matrix4x4f* matrix)
{
    DrawMeshNowWithMatrix(mesh, subMeshIndex, *matrix);
}

void Graphics_DrawTexture(const DrawTextureArguments* arguments, MonoObject* texture, MonoObject* material)
{
    DrawGUITexture(arguments->screenRect, CachedPtr<Texture>(texture), arguments->sourceRect, arguments->leftBorder,
                   arguments->rightBorder, arguments->topBorder, arguments->bottomBorder, arguments->color,
                   CachedPtr<Material>(material));
}

void Graphics_Blit(MonoObject* source, MonoObject* destination)
{
    Blitter::Blit(CachedPtr<Texture>(source), CachedPtr<RenderTexture>(destination));
}

Material& BlitMaterial(MonoObject* material)
{
    Material* native = CachedPtr<Material>(material);
    if (!native)
        RaiseArgumentException("material is null");
    return *native;
}

void Graphics_Internal_BlitMaterial(MonoObject* source, MonoObject* destination, MonoObject* material, int32_t pass,
                                    int32_t setRenderTarget)
{
    Material& native = BlitMaterial(material);
    Blitter::BlitWithMaterial(CachedPtr<Texture>(source), CachedPtr<RenderTexture>(destination), native, pass,
                              ScriptingBoolArg(setRenderTarget), -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void Graphics_Internal_BlitMultiTap(MonoObject* source, MonoObject* destination, MonoObject* material,
                                    MonoArray* offsets)
{
    Material& native = BlitMaterial(material);
    if (!offsets)
        RaiseArgumentException("offsets is null");
    const size_t count = ScriptingArrayLength(offsets);
    Blitter::BlitMultiTap(CachedPtr<Texture>(source), CachedPtr<RenderTexture>(destination), native,
                          ArrayElements<Vector2f>(offsets), static_cast<int>(std::min<size_t>(count, INT32_MAX)), -1);
}

void Graphics_Internal_SetNullRT()
{
    RenderTexture::SetActive(nullptr, 0, -1);
}

// The colour buffers (at most eight) and the depth buffer as the render-texture code takes them; raises the
// check's text before any target changes.
int CheckedRenderBuffers(const ScriptingRenderBuffer* colors, size_t count, const ScriptingRenderBuffer& depth,
                         RenderBufferHandle (&colorHandles)[kMaxColorBuffers], RenderBufferHandle& depthHandle)
{
    const int used = static_cast<int>(std::min<size_t>(count, kMaxColorBuffers));
    for (int index = 0; index < used; ++index)
        colorHandles[index].surface = colors[index].surface;
    depthHandle.surface = depth.surface;
    if (const char* error = CheckRenderBufferArray(used, colorHandles, depthHandle))
        RaiseArgumentException("%s", error);
    return used;
}

void Graphics_Internal_SetRTSimple(const ScriptingRenderBuffer* color, const ScriptingRenderBuffer* depth,
                                   int32_t mipLevel, int32_t cubeFace)
{
    RenderBufferHandle colors[kMaxColorBuffers], depthHandle;
    const int count = CheckedRenderBuffers(color, 1, *depth, colors, depthHandle);
    SetRenderTargetBuffers(count, colors, depthHandle, mipLevel, cubeFace);
}

void Graphics_Internal_SetMRTSimple(MonoArray* colorArray, const ScriptingRenderBuffer* depth, int32_t mipLevel,
                                    int32_t cubeFace)
{
    RenderBufferHandle colors[kMaxColorBuffers], depthHandle;
    const int count = CheckedRenderBuffers(ArrayElements<ScriptingRenderBuffer>(colorArray),
                                           ScriptingArrayLength(colorArray), *depth, colors, depthHandle);
    SetRenderTargetBuffers(count, colors, depthHandle, mipLevel, cubeFace);
}

// Per-buffer actions from a managed enum array; buffers past its end take action 0.
void ReadActions(MonoArray* actions, int count, uint8_t (&bytes)[kMaxColorBuffers])
{
    const size_t length = ScriptingArrayLength(actions);
    const int32_t* values = length ? ArrayElements<int32_t>(actions) : nullptr;
    for (int index = 0; index < count; ++index)
        bytes[index] = static_cast<size_t>(index) < length ? static_cast<uint8_t>(values[index]) : 0;
}

void Graphics_Internal_SetMRTFullSetup(MonoArray* colorArray, const ScriptingRenderBuffer* depth, int32_t mipLevel,
                                       int32_t cubeFace, MonoArray* colorLoadActions, MonoArray* colorStoreActions,
                                       int32_t depthLoadAction, int32_t depthStoreAction)
{
    RenderBufferHandle colors[kMaxColorBuffers], depthHandle;
    const int count = CheckedRenderBuffers(ArrayElements<ScriptingRenderBuffer>(colorArray),
                                           ScriptingArrayLength(colorArray), *depth, colors, depthHandle);
    uint8_t loads[kMaxColorBuffers] = {}, stores[kMaxColorBuffers] = {};
    ReadActions(colorLoadActions, count, loads);
    ReadActions(colorStoreActions, count, stores);
    SetRenderTargetBuffersWithActions(count, colors, loads, stores, depthHandle, static_cast<uint8_t>(depthLoadAction),
                                      static_cast<uint8_t>(depthStoreAction), mipLevel, cubeFace);
}

void ActiveBuffer(ScriptingRenderBuffer* result, bool depth)
{
    RenderTexture* active = RenderTexture::GetActive();
    GfxDevice* device = GetGfxDevice();
    result->renderTextureInstanceID = active ? active->GetInstanceID() : 0;
    result->surface = !device ? nullptr
                      : depth ? device->GetActiveRenderDepthSurface()
                              : device->GetActiveRenderColorSurface(0);
}

void Graphics_GetActiveColorBuffer(ScriptingRenderBuffer* result)
{
    ActiveBuffer(result, false);
}

void Graphics_GetActiveDepthBuffer(ScriptingRenderBuffer* result)
{
    ActiveBuffer(result, true);
}

void Graphics_Internal_SetRandomWriteTargetRT(int32_t index, MonoObject* texture)
{
    RenderTexture* native = CachedPtr<RenderTexture>(texture);
    if (GfxDevice* device = GetGfxDevice())
        device->SetRandomWriteTargetTexture(index, native ? native->GetDeviceTextureId() : 0);
}

void Graphics_ClearRandomWriteTargets()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ClearRandomWriteTargets();
}

// Runs the buffer now, then gives its temporaries back, as a camera does at the end of its render.
void Graphics_ExecuteCommandBuffer(MonoObject* buffer)
{
    RenderingCommandBuffer& native = ScriptingHandleRef(CommandBufferOfHandle(buffer));
    if (ShaderPassContext* context = GetShaderPassContext())
        native.Execute(*context);
    native.ReleaseTemporaryTextures();
}

void Graphics_SetupVertexLights(MonoArray* lights)
{
    const size_t count = std::min<size_t>(ScriptingArrayLength(lights), INT32_MAX);
    std::vector<const Light*> natives(count);
    for (size_t index = 0; index < count; ++index)
        natives[index] = CachedPtr<Light>(ArrayElements<MonoObject*>(lights)[index]);
    Graphics::SetupVertexLights(natives.data(), static_cast<int>(count));
}

// ---- GL ----

void GL_Begin(int32_t mode)
{
    int primitive = 0;
    switch (mode) {
    case 4:
        primitive = 0;
        break;
    case 5:
        primitive = 1;
        break;
    case 7:
        primitive = 2;
        break;
    case 1:
        primitive = 3;
        break;
    default:
        RaiseEngineException("Invalid mode for GL.Begin");
    }
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateBegin(primitive, GetImmediateModeState().channels);
}

void GL_End()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateEnd();
}

void GL_Vertex3(float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateVertex(x, y, z);
}

void GL_INTERNAL_CALL_Vertex(const Vector3f* vertex)
{
    GL_Vertex3(vertex->x, vertex->y, vertex->z);
}

void GL_INTERNAL_CALL_Color(const float* color)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateColor(color[0], color[1], color[2], color[3]);
}

void GL_TexCoord3(float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoordAll(x, y, z);
}

void GL_TexCoord2(float x, float y)
{
    GL_TexCoord3(x, y, 0.0f);
}

void GL_INTERNAL_CALL_TexCoord(const Vector3f* coordinate)
{
    GL_TexCoord3(coordinate->x, coordinate->y, coordinate->z);
}

void GL_MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoord(unit, x, y, z);
}

void GL_MultiTexCoord2(int32_t unit, float x, float y)
{
    GL_MultiTexCoord3(unit, x, y, 0.0f);
}

void GL_INTERNAL_CALL_MultiTexCoord(int32_t unit, const Vector3f* coordinate)
{
    GL_MultiTexCoord3(unit, coordinate->x, coordinate->y, coordinate->z);
}

void GL_LoadOrtho()
{
    if (GfxDevice* device = GetGfxDevice())
        LoadOrthoMatrix(-1.0f, 100.0f, 0, *device);
}

void GL_LoadPixelMatrix()
{
    GfxDevice* device = GetGfxDevice();
    Camera* camera = GetCameraRenderList().GetCurrentCamera();
    if (!device || !camera)
        return;
    const Rectf rect = camera->GetPixelRect();
    LoadPixelMatrix(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, *device);
}

void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    if (GfxDevice* device = GetGfxDevice())
        LoadPixelMatrix(left, right, bottom, top, *device);
}

void GL_INTERNAL_CALL_Viewport(const Rectf* rect)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    RectInt pixels;
    pixels.x = static_cast<int32_t>(std::lround(rect->x));
    pixels.y = static_cast<int32_t>(std::lround(rect->y));
    pixels.width = static_cast<int32_t>(std::lround(rect->width));
    pixels.height = static_cast<int32_t>(std::lround(rect->height));
    device->SetViewport(pixels);
}

void GL_INTERNAL_CALL_LoadProjectionMatrix(const Matrix4x4f* matrix)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetProjectionMatrix(*matrix);
}

void GL_LoadIdentity()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(identity.GetPtr());
}

void GL_INTERNAL_get_modelview(Matrix4x4f* result)
{
    GfxDevice* device = GetGfxDevice();
    if (device)
        *result = device->GetWorldViewMatrix();
    else
        result->SetIdentity();
}

void GL_INTERNAL_set_modelview(const Matrix4x4f* matrix)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(matrix->GetPtr());
}

void GL_INTERNAL_CALL_MultMatrix(const Matrix4x4f* matrix)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWorldMatrix(matrix->GetPtr());
}

void GL_PushMatrix()
{
    PushDeviceMatrices();
}

void GL_PopMatrix()
{
    PopDeviceMatrices();
}

void GL_INTERNAL_CALL_GetGPUProjectionMatrix(const Matrix4x4f* projection, int32_t renderIntoTexture,
                                             Matrix4x4f* result)
{
    *result = *projection;
    GfxDevice* device = GetRealGfxDevice();
    if (!device)
        return;
    const GpuCaps& caps = GetGpuCaps();
    device->AdjustProjectionMatrixForDevice(*result, caps.usesOpenGLTextureCoords,
                                            ScriptingBoolArg(renderIntoTexture) && !caps.renderTexturesNeedNoFlip);
}

int32_t GL_get_wireframe()
{
    GfxDevice* device = GetGfxDevice();
    return ScriptingBool(device && device->GetWireframe());
}

void GL_set_wireframe(int32_t wireframe)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWireframe(ScriptingBoolArg(wireframe));
}

int32_t GL_get_sRGBWrite()
{
    GfxDevice* device = GetGfxDevice();
    return ScriptingBool(device && device->GetSRGBWrite());
}

void GL_set_sRGBWrite(int32_t enable)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetSRGBWrite(ScriptingBoolArg(enable));
}

int32_t GL_get_invertCulling()
{
    GfxDevice* device = GetGfxDevice();
    return ScriptingBool(device && device->GetUserBackfaceMode());
}

void GL_set_invertCulling(int32_t invert)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetBackfaceFlip(ScriptingBoolArg(invert));
}

void GL_InvalidateState()
{
    InvalidateDeviceState();
}

void GL_IssuePluginEvent(int32_t eventID)
{
    if (GfxDevice* device = GetGfxDevice())
        device->IssuePluginEvent(eventID);
}

// The callback is a native address a trusted script passes on; all 64 bits of it are kept.
void GL_IssuePluginEventInternal(intptr_t callback, int32_t eventID)
{
    if (!callback) {
        ORBEL_ERROR("GL.IssuePluginEvent called with a null callback");
        return;
    }
    if (GfxDevice* device = GetGfxDevice())
        device->IssuePluginEventCallback(reinterpret_cast<void (*)(int)>(callback), eventID);
}

void GL_RenderTargetBarrier()
{
    if (GfxDevice* device = GetGfxDevice())
        device->RenderTargetBarrier();
}

void GL_INTERNAL_CALL_Internal_Clear(int32_t clearDepth, int32_t clearColor, const float* color, float depth)
{
    uint32_t flags = 0;
    if (ScriptingBoolArg(clearColor))
        flags |= 1;
    if (ScriptingBoolArg(clearDepth))
        flags |= 6;
    ShaderPassContext* context = GetShaderPassContext();
    GraphicsHelper::Clear(flags, color, depth, 0, context ? &context->globalProperties : nullptr);
}

void GL_ClearWithSkybox(int32_t clearDepth, MonoObject* camera)
{
    Camera::ClearWithSkybox(ScriptingBoolArg(clearDepth), CachedPtr<Camera>(camera));
}

// ---- RenderBufferHelper: a buffer without a surface reads 0 and takes nothing ----

int32_t RenderBufferHelper_GetLoadAction(const ScriptingRenderBuffer* buffer)
{
    return buffer->surface ? buffer->surface->loadAction : 0;
}

void RenderBufferHelper_SetLoadAction(const ScriptingRenderBuffer* buffer, int32_t action)
{
    if (buffer->surface)
        buffer->surface->loadAction = static_cast<uint8_t>(action);
}

int32_t RenderBufferHelper_GetStoreAction(const ScriptingRenderBuffer* buffer)
{
    return buffer->surface ? buffer->surface->storeAction : 0;
}

void RenderBufferHelper_SetStoreAction(const ScriptingRenderBuffer* buffer, int32_t action)
{
    if (buffer->surface)
        buffer->surface->storeAction = static_cast<uint8_t>(action);
}

struct GraphicsCall
{
    const char* name;
    const void* function;
};

#define ORBEL_GRAPHICS_CALL(klass, member)                                                                             \
    {                                                                                                                  \
        "OrbelEngine." #klass "::" #member, InternalCallEntry(&klass##_##member)                                       \
    }
const GraphicsCall kGraphicsCalls[] = {
    ORBEL_GRAPHICS_CALL(Graphics, Internal_DrawMeshTR),
    ORBEL_GRAPHICS_CALL(Graphics, Internal_DrawMeshMatrix),
    ORBEL_GRAPHICS_CALL(Graphics, DrawProcedural),
    ORBEL_GRAPHICS_CALL(Graphics, INTERNAL_CALL_Internal_DrawMeshNow1),
    ORBEL_GRAPHICS_CALL(Graphics, INTERNAL_CALL_Internal_DrawMeshNow2),
    ORBEL_GRAPHICS_CALL(Graphics, Blit),
    ORBEL_GRAPHICS_CALL(Graphics, Internal_BlitMaterial),
    ORBEL_GRAPHICS_CALL(Graphics, Internal_BlitMultiTap),
    ORBEL_GRAPHICS_CALL(Graphics, Internal_SetNullRT),
    ORBEL_GRAPHICS_CALL(Graphics, Internal_SetRTSimple),
    ORBEL_GRAPHICS_CALL(Graphics, Internal_SetMRTSimple),
    ORBEL_GRAPHICS_CALL(Graphics, Internal_SetMRTFullSetup),
    ORBEL_GRAPHICS_CALL(Graphics, GetActiveColorBuffer),
    ORBEL_GRAPHICS_CALL(Graphics, GetActiveDepthBuffer),
    ORBEL_GRAPHICS_CALL(Graphics, Internal_SetRandomWriteTargetRT),
    ORBEL_GRAPHICS_CALL(Graphics, ClearRandomWriteTargets),
    ORBEL_GRAPHICS_CALL(Graphics, SetupVertexLights),
    ORBEL_GRAPHICS_CALL(Graphics, DrawTexture),
    ORBEL_GRAPHICS_CALL(Graphics, ExecuteCommandBuffer),
    ORBEL_GRAPHICS_CALL(GL, Begin),
    ORBEL_GRAPHICS_CALL(GL, End),
    ORBEL_GRAPHICS_CALL(GL, Vertex3),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_CALL_Vertex),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_CALL_Color),
    ORBEL_GRAPHICS_CALL(GL, TexCoord2),
    ORBEL_GRAPHICS_CALL(GL, TexCoord3),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_CALL_TexCoord),
    ORBEL_GRAPHICS_CALL(GL, MultiTexCoord2),
    ORBEL_GRAPHICS_CALL(GL, MultiTexCoord3),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_CALL_MultiTexCoord),
    ORBEL_GRAPHICS_CALL(GL, LoadOrtho),
    ORBEL_GRAPHICS_CALL(GL, LoadPixelMatrix),
    ORBEL_GRAPHICS_CALL(GL, LoadPixelMatrixArgs),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_CALL_Viewport),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_CALL_LoadProjectionMatrix),
    ORBEL_GRAPHICS_CALL(GL, LoadIdentity),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_get_modelview),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_set_modelview),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_CALL_MultMatrix),
    ORBEL_GRAPHICS_CALL(GL, PushMatrix),
    ORBEL_GRAPHICS_CALL(GL, PopMatrix),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_CALL_GetGPUProjectionMatrix),
    ORBEL_GRAPHICS_CALL(GL, get_wireframe),
    ORBEL_GRAPHICS_CALL(GL, set_wireframe),
    ORBEL_GRAPHICS_CALL(GL, get_sRGBWrite),
    ORBEL_GRAPHICS_CALL(GL, set_sRGBWrite),
    ORBEL_GRAPHICS_CALL(GL, get_invertCulling),
    ORBEL_GRAPHICS_CALL(GL, set_invertCulling),
    {"OrbelEngine.GL::SetRevertBackfacing", InternalCallEntry(&GL_set_invertCulling)},
    ORBEL_GRAPHICS_CALL(GL, InvalidateState),
    ORBEL_GRAPHICS_CALL(GL, IssuePluginEvent),
    ORBEL_GRAPHICS_CALL(GL, IssuePluginEventInternal),
    ORBEL_GRAPHICS_CALL(GL, RenderTargetBarrier),
    ORBEL_GRAPHICS_CALL(GL, INTERNAL_CALL_Internal_Clear),
    ORBEL_GRAPHICS_CALL(GL, ClearWithSkybox),
    ORBEL_GRAPHICS_CALL(RenderBufferHelper, GetLoadAction),
    ORBEL_GRAPHICS_CALL(RenderBufferHelper, SetLoadAction),
    ORBEL_GRAPHICS_CALL(RenderBufferHelper, GetStoreAction),
    ORBEL_GRAPHICS_CALL(RenderBufferHelper, SetStoreAction),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, InitBlock),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, DestroyBlock),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, get_isEmpty),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, SetFloat),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, INTERNAL_CALL_SetVector),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, INTERNAL_CALL_SetColor),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, INTERNAL_CALL_SetMatrix),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, GetFloat),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, INTERNAL_CALL_GetVector),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, INTERNAL_CALL_GetMatrix),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, SetTexture),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, GetTexture),
    ORBEL_GRAPHICS_CALL(MaterialPropertyBlock, Clear),
};
#undef ORBEL_GRAPHICS_CALL
} // namespace

void RegisterGraphicsScriptBindings()
{
    for (const GraphicsCall& call : kGraphicsCalls)
        AddInternalCall(call.name, call.function);
}
