#include "Runtime/Renderers/Scripting/RendererScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Scripting/ScriptingPropertyBlock.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
constexpr int kBakedLightmap = 0;
constexpr int kRealtimeLightmap = 1;

Renderer& RendererThis(MonoObject* self)
{
    return ScriptingThis<Renderer>(self);
}

// An argument passed by native identity: the instance ID of the object behind it, 0 when it is null or destroyed.
int NativeIdentity(MonoObject* object)
{
    Object* native = ScriptingObjectGetCachedPtr(object);
    return native ? native->GetInstanceID() : 0;
}

MonoArray* MaterialArray(const std::vector<Object*>& materials)
{
    MonoClass* klass = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "Material");
    return klass ? FillScriptingObjectArray(klass, materials.data(), materials.size()) : nullptr;
}

// ---- Switches and shadows ----

int32_t Renderer_get_enabled(MonoObject* self)
{
    return ScriptingBool(RendererThis(self).GetEnabled());
}

void Renderer_set_enabled(MonoObject* self, int32_t enabled)
{
    RendererThis(self).SetEnabled(ScriptingBoolArg(enabled));
}

int32_t Renderer_get_shadowCastingMode(MonoObject* self)
{
    return RendererThis(self).m_CastShadows;
}

void Renderer_set_shadowCastingMode(MonoObject* self, int32_t mode)
{
    RendererThis(self).m_CastShadows = static_cast<uint8_t>(mode);
}

int32_t Renderer_get_castShadows(MonoObject* self)
{
    return ScriptingBool(RendererThis(self).m_CastShadows != 0);
}

void Renderer_set_castShadows(MonoObject* self, int32_t cast)
{
    RendererThis(self).m_CastShadows = ScriptingBoolArg(cast) ? 1 : 0;
}

int32_t Renderer_get_receiveShadows(MonoObject* self)
{
    return ScriptingBool(RendererThis(self).m_ReceiveShadows != 0);
}

void Renderer_set_receiveShadows(MonoObject* self, int32_t receive)
{
    RendererThis(self).m_ReceiveShadows = ScriptingBoolArg(receive) ? 1 : 0;
}

// ---- Materials ----

MonoArray* Renderer_get_materials(MonoObject* self)
{
    std::vector<Object*> instances(static_cast<size_t>(RendererThis(self).GetMaterialCount()));
    for (size_t index = 0; index < instances.size(); ++index)
        instances[index] = RendererThis(self).GetMaterialInstance(static_cast<int>(index));
    return MaterialArray(instances);
}

MonoArray* Renderer_get_sharedMaterials(MonoObject* self)
{
    const dynamic_array<PPtr<Material>>& slots = RendererThis(self).GetMaterials();
    std::vector<Object*> materials(slots.size());
    for (size_t index = 0; index < slots.size(); ++index)
        materials[index] = slots[index].Resolve();
    return MaterialArray(materials);
}

// Slot 0 takes the material by reference; a renderer without slots gets one.
void Renderer_set_material(MonoObject* self, MonoObject* material)
{
    Renderer& renderer = RendererThis(self);
    renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
    renderer.SetMaterial(PPtr<Material>(ScriptingObjectGetInstanceID(material)), 0);
}

MonoObject* Renderer_get_sharedMaterial(MonoObject* self)
{
    const dynamic_array<PPtr<Material>>& slots = RendererThis(self).GetMaterials();
    return slots.empty() ? nullptr : ScriptingWrapperFor(slots[0].Resolve());
}

// One slot per element, each by native identity: a destroyed material leaves its slot empty.
void Renderer_set_materials(MonoObject* self, MonoArray* materials)
{
    Renderer& renderer = RendererThis(self);
    if (!materials)
        RaiseNullExceptionWithMessage("material array is null");
    const size_t count = ScriptingArrayLength(materials);
    if (count > static_cast<size_t>(kMaxScriptMaterialSlots)) {
        ReportMessage(FormatString("Renderer.materials: %zu materials are more than the %d a renderer holds", count,
                                   kMaxScriptMaterialSlots)
                          .c_str(),
                      0, "", __LINE__, kReportError, renderer.GetInstanceID());
        return;
    }
    renderer.SetMaterialCount(static_cast<int>(count));
    const uint8_t* elements = ScriptingArrayElements(materials);
    for (size_t index = 0; index < count; ++index) {
        MonoObject* element = LoadScriptingReference(elements + index * sizeof(MonoObject*));
        renderer.SetMaterial(PPtr<Material>(NativeIdentity(element)), static_cast<int>(index));
    }
}

// ---- Bounds, lightmaps and probes ----

void Renderer_INTERNAL_get_bounds(MonoObject* self, AABB* bounds)
{
    const GameObject* gameObject = RendererThis(self).GetGameObjectPtr();
    *bounds = gameObject ? GetRendererWorldAABB(*gameObject) : AABB();
}

void Renderer_set_lightmapIndex(MonoObject* self, int32_t index)
{
    RendererThis(self).SetLightmapIndex(index, kBakedLightmap);
}

void Renderer_set_realtimeLightmapIndex(MonoObject* self, int32_t index)
{
    RendererThis(self).SetLightmapIndex(index, kRealtimeLightmap);
}

void Renderer_INTERNAL_get_lightmapScaleOffset(MonoObject* self, Vector4f* value)
{
    *value = RendererThis(self).GetLightmapScaleOffset(kBakedLightmap);
}

void Renderer_INTERNAL_set_lightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    RendererThis(self).SetLightmapScaleOffset(*value, kBakedLightmap);
}

void Renderer_INTERNAL_get_realtimeLightmapScaleOffset(MonoObject* self, Vector4f* value)
{
    *value = RendererThis(self).GetLightmapScaleOffset(kRealtimeLightmap);
}

void Renderer_INTERNAL_set_realtimeLightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    RendererThis(self).SetLightmapScaleOffset(*value, kRealtimeLightmap);
}

int32_t Renderer_get_useLightProbes(MonoObject* self)
{
    return ScriptingBool(RendererThis(self).m_UseLightProbes == 1);
}

void Renderer_set_useLightProbes(MonoObject* self, int32_t use)
{
    RendererThis(self).m_UseLightProbes = ScriptingBoolArg(use) ? 1 : 0;
}

MonoObject* Renderer_get_probeAnchor(MonoObject* self)
{
    return ScriptingWrapperFor(PPtr<Transform>(RendererThis(self).m_ProbeAnchor).Resolve());
}

void Renderer_set_probeAnchor(MonoObject* self, MonoObject* anchor)
{
    RendererThis(self).m_ProbeAnchor = ScriptingObjectGetInstanceID(anchor);
}

int32_t Renderer_get_reflectionProbeUsage(MonoObject* self)
{
    return RendererThis(self).m_ReflectionProbeUsage;
}

void Renderer_set_reflectionProbeUsage(MonoObject* self, int32_t usage)
{
    RendererThis(self).m_ReflectionProbeUsage = usage;
}

// ---- Static batching ----

MonoObject* Renderer_get_staticBatchRootTransform(MonoObject* self)
{
    return ScriptingWrapperFor(RendererThis(self).GetStaticBatchRoot().Resolve());
}

void Renderer_set_staticBatchRootTransform(MonoObject* self, MonoObject* root)
{
    RendererThis(self).SetStaticBatchRoot(PPtr<Transform>(ScriptingObjectGetInstanceID(root)));
}

int32_t Renderer_get_staticBatchIndex(MonoObject* self)
{
    return RendererThis(self).GetBatchKeyA();
}

int32_t Renderer_get_isPartOfStaticBatch(MonoObject* self)
{
    return ScriptingBool(RendererThis(self).GetBatchKeyA() != 0);
}

// The slot and subset come from the script: refused before the list could grow towards them.
void Renderer_SetSubsetIndex(MonoObject* self, int32_t index, int32_t subset)
{
    Renderer& renderer = RendererThis(self);
    if (index < 0 || index >= kMaxScriptMaterialSlots || subset < 0) {
        ReportMessage(FormatString("Renderer.SetSubsetIndex: index (%d) must lie in 0 to %d and the subset (%d) "
                                   "must not be negative",
                                   index, kMaxScriptMaterialSlots - 1, subset)
                          .c_str(),
                      0, "", __LINE__, kReportError, renderer.GetInstanceID());
        return;
    }
    renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), index + 1));
    renderer.SetSubsetIndex(index, subset);
}

// ---- Matrices ----

void Renderer_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* matrix)
{
    *matrix = RendererThis(self).GetWorldToLocalMatrix();
}

void Renderer_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* matrix)
{
    *matrix = RendererThis(self).GetLocalToWorldMatrix();
}

// ---- Property block ----

// Null or a released block removes the renderer's values; an equal block (by hash) copies nothing.
void Renderer_SetPropertyBlock(MonoObject* self, MonoObject* properties)
{
    Renderer& renderer = RendererThis(self);
    if (const ShaderPropertySheet* block = ScriptingPropertyBlockForDraw(properties))
        renderer.SetPropertyBlock(*block);
    else
        renderer.ClearPropertyBlock();
}

void Renderer_GetPropertyBlock(MonoObject* self, MonoObject* dest)
{
    ShaderPropertySheet* destination = ScriptingPropertyBlockOf(dest);
    if (!destination)
        RaiseNullExceptionWithMessage("dest property block is null");
    if (const ShaderPropertySheet* own = RendererThis(self).GetPropertyBlock())
        destination->CopyFrom(*own);
    else
        destination->Clear(true);
}

// ---- Sorting ----

MonoString* Renderer_get_sortingLayerName(MonoObject* self)
{
    return ScriptingStringFromUTF8(RendererThis(self).GetSortingLayerName().c_str());
}

void Renderer_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    Renderer& renderer = RendererThis(self);
    renderer.SetSortingLayerName(ScriptingStringArg(name).ToUTF8());
}

int32_t Renderer_get_sortingLayerID(MonoObject* self)
{
    return RendererThis(self).GetSortingLayerID();
}

void Renderer_set_sortingLayerID(MonoObject* self, int32_t id)
{
    RendererThis(self).SetSortingLayerID(id);
}

int32_t Renderer_get_sortingOrder(MonoObject* self)
{
    return RendererThis(self).GetSortingOrder();
}

// Only the low 16 bits are kept.
void Renderer_set_sortingOrder(MonoObject* self, int32_t order)
{
    RendererThis(self).SetSortingOrder(static_cast<int16_t>(order));
}

// ---- MeshRenderer ----

MonoObject* MeshRenderer_get_additionalVertexStreams(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<MeshRenderer>(self).GetAdditionalVertexStreams());
}

void MeshRenderer_set_additionalVertexStreams(MonoObject* self, MonoObject* mesh)
{
    MeshRenderer& renderer = ScriptingThis<MeshRenderer>(self);
    renderer.SetAdditionalVertexStreams(PPtr<Mesh>(NativeIdentity(mesh)).Resolve());
}

struct RendererCall
{
    const char* name;
    const void* function;
};

#define ORBEL_RENDERER_CALL(klass, member)                                                                             \
    {                                                                                                                  \
        "OrbelEngine." #klass "::" #member, InternalCallEntry(&klass##_##member)                                       \
    }
const RendererCall kRendererCalls[] = {
    ORBEL_RENDERER_CALL(Renderer, get_enabled),
    ORBEL_RENDERER_CALL(Renderer, set_enabled),
    ORBEL_RENDERER_CALL(Renderer, get_shadowCastingMode),
    ORBEL_RENDERER_CALL(Renderer, set_shadowCastingMode),
    ORBEL_RENDERER_CALL(Renderer, get_castShadows),
    ORBEL_RENDERER_CALL(Renderer, set_castShadows),
    ORBEL_RENDERER_CALL(Renderer, get_receiveShadows),
    ORBEL_RENDERER_CALL(Renderer, set_receiveShadows),
    ORBEL_RENDERER_CALL(Renderer, get_materials),
    {"OrbelEngine.Renderer::set_material", InternalCallEntry(&Renderer_set_material)},
    {"OrbelEngine.Renderer::set_sharedMaterial", InternalCallEntry(&Renderer_set_material)},
    ORBEL_RENDERER_CALL(Renderer, get_sharedMaterial),
    ORBEL_RENDERER_CALL(Renderer, get_sharedMaterials),
    {"OrbelEngine.Renderer::set_materials", InternalCallEntry(&Renderer_set_materials)},
    {"OrbelEngine.Renderer::set_sharedMaterials", InternalCallEntry(&Renderer_set_materials)},
    ORBEL_RENDERER_CALL(Renderer, INTERNAL_get_bounds),
    ORBEL_RENDERER_CALL(Renderer, set_lightmapIndex),
    ORBEL_RENDERER_CALL(Renderer, set_realtimeLightmapIndex),
    ORBEL_RENDERER_CALL(Renderer, INTERNAL_get_lightmapScaleOffset),
    ORBEL_RENDERER_CALL(Renderer, INTERNAL_set_lightmapScaleOffset),
    ORBEL_RENDERER_CALL(Renderer, INTERNAL_get_realtimeLightmapScaleOffset),
    ORBEL_RENDERER_CALL(Renderer, INTERNAL_set_realtimeLightmapScaleOffset),
    ORBEL_RENDERER_CALL(Renderer, get_useLightProbes),
    ORBEL_RENDERER_CALL(Renderer, set_useLightProbes),
    ORBEL_RENDERER_CALL(Renderer, get_probeAnchor),
    ORBEL_RENDERER_CALL(Renderer, set_probeAnchor),
    ORBEL_RENDERER_CALL(Renderer, get_reflectionProbeUsage),
    ORBEL_RENDERER_CALL(Renderer, set_reflectionProbeUsage),
    ORBEL_RENDERER_CALL(Renderer, get_staticBatchRootTransform),
    ORBEL_RENDERER_CALL(Renderer, set_staticBatchRootTransform),
    ORBEL_RENDERER_CALL(Renderer, get_staticBatchIndex),
    ORBEL_RENDERER_CALL(Renderer, get_isPartOfStaticBatch),
    ORBEL_RENDERER_CALL(Renderer, SetSubsetIndex),
    ORBEL_RENDERER_CALL(Renderer, INTERNAL_get_worldToLocalMatrix),
    ORBEL_RENDERER_CALL(Renderer, INTERNAL_get_localToWorldMatrix),
    ORBEL_RENDERER_CALL(Renderer, SetPropertyBlock),
    ORBEL_RENDERER_CALL(Renderer, GetPropertyBlock),
    ORBEL_RENDERER_CALL(Renderer, get_sortingLayerName),
    ORBEL_RENDERER_CALL(Renderer, set_sortingLayerName),
    ORBEL_RENDERER_CALL(Renderer, get_sortingLayerID),
    ORBEL_RENDERER_CALL(Renderer, set_sortingLayerID),
    ORBEL_RENDERER_CALL(Renderer, get_sortingOrder),
    ORBEL_RENDERER_CALL(Renderer, set_sortingOrder),
    ORBEL_RENDERER_CALL(MeshRenderer, get_additionalVertexStreams),
    ORBEL_RENDERER_CALL(MeshRenderer, set_additionalVertexStreams),
};
#undef ORBEL_RENDERER_CALL
static_assert(sizeof(kRendererCalls) / sizeof(kRendererCalls[0]) == 45, "43 renderer calls and 2 mesh renderer calls");
} // namespace

void RegisterRendererScriptBindings()
{
    for (const RendererCall& call : kRendererCalls)
        AddInternalCall(call.name, call.function);
}
