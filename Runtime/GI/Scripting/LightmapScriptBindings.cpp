#include "Runtime/GI/Scripting/LightmapScriptBindings.h"

#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Lights/LightProbes.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/Renderer.h"

#include <cstdint>

namespace {
// A managed reference field of a managed object; the wrapper of the texture, or null.
void SetTextureField(MonoObject* element, MonoClass* klass, const char* name, const PPtr<Texture2D>& texture)
{
    if (MonoClassField* field = Mono().mono_class_get_field_from_name(klass, name))
        Mono().mono_field_set_value(element, field, ScriptingWrapperForInstanceID(texture.GetInstanceID()));
}

// A new LightmapData array with the active settings' lightmaps; empty without settings.
MonoArray* LightmapSettings_get_lightmaps()
{
    MonoClass* klass = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "LightmapData");
    if (!klass)
        return nullptr;
    const LightmapSettings* settings = LightmapSettings::Instance();
    const size_t count = settings ? settings->GetLightmaps().size() : 0;
    MonoEntryPoints& mono = Mono();
    MonoArray* array = mono.mono_array_new(mono.mono_domain_get(), klass, count);
    if (!array)
        return nullptr;
    for (size_t index = 0; index < count; ++index) {
        const LightmapData& data = settings->GetLightmaps()[index];
        MonoObject* element = mono.mono_object_new(mono.mono_domain_get(), klass);
        if (!element)
            return nullptr;
        SetTextureField(element, klass, "m_Light", data.m_Lightmap);
        SetTextureField(element, klass, "m_Dir", data.m_IndirectLightmap);
        mono.mono_gc_wbarrier_generic_store(mono.mono_array_addr_with_size(array, sizeof(MonoObject*), index), element);
    }
    return array;
}

// A texture field of a LightmapData object by native identity: 0 for null or destroyed.
int TextureFieldInstanceID(MonoObject* element, MonoClass* klass, const char* name)
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(klass, name);
    if (!field)
        return 0;
    MonoObject* texture = nullptr;
    Mono().mono_field_get_value(element, field, &texture);
    Object* native = ScriptingObjectGetCachedPtr(texture);
    return native ? native->GetInstanceID() : 0;
}

// A null element is looked for before anything is built, so the raise leaves the settings and the binding's
// memory as they were.
void LightmapSettings_set_lightmaps(MonoArray* lightmaps)
{
    MonoClass* klass = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "LightmapData");
    const size_t count = lightmaps && klass ? ScriptingArrayLength(lightmaps) : 0;
    for (size_t index = 0; index < count; ++index)
        if (!LoadScriptingReference(ScriptingArrayElements(lightmaps) + index * sizeof(MonoObject*)))
            RaiseNullExceptionWithMessage("Element %zu is null", index);
    LightmapSettings* settings = LightmapSettings::Instance();
    if (!settings)
        return;
    dynamic_array<LightmapData> converted(kMemTempAlloc);
    converted.resize_initialized(count, LightmapData{});
    for (size_t index = 0; index < count; ++index) {
        MonoObject* element = LoadScriptingReference(ScriptingArrayElements(lightmaps) + index * sizeof(MonoObject*));
        converted[index].m_Lightmap.SetInstanceID(TextureFieldInstanceID(element, klass, "m_Light"));
        converted[index].m_IndirectLightmap.SetInstanceID(TextureFieldInstanceID(element, klass, "m_Dir"));
    }
    settings->SetLightmaps(converted);
}

void LightmapSettings_Reset()
{
    if (LightmapSettings* settings = LightmapSettings::Instance()) {
        settings->Reset();
        settings->AwakeAfterLoad(0);
    }
}

// The legacy mode is gone: it reads 0 and takes nothing.
int32_t LightmapSettings_get_lightmapsModeLegacy()
{
    return 0;
}

void LightmapSettings_set_lightmapsModeLegacy(int32_t)
{
}

int32_t LightmapSettings_get_lightmapsMode()
{
    const LightmapSettings* settings = LightmapSettings::Instance();
    return settings ? settings->GetLightmapsMode() : 1;
}

void LightmapSettings_set_lightmapsMode(int32_t mode)
{
    if (mode < 0 || mode > 2)
        RaiseArgumentException("Invalid value for lightmaps mode");
    if (LightmapSettings* settings = LightmapSettings::Instance())
        settings->SetLightmapsMode(mode);
}

int32_t Renderer_get_lightmapIndex(MonoObject* self)
{
    return ScriptingThis<Renderer>(self).GetLightmapIndex(0);
}

int32_t Renderer_get_realtimeLightmapIndex(MonoObject* self)
{
    return ScriptingThis<Renderer>(self).GetLightmapIndex(1);
}

MonoObject* LightmapSettings_get_lightProbes()
{
    const LightmapSettings* settings = LightmapSettings::Instance();
    return settings ? ScriptingWrapperFor(settings->GetLightProbes()) : nullptr;
}

// By native identity: a destroyed or foreign object stores none.
void LightmapSettings_set_lightProbes(MonoObject* probes)
{
    if (LightmapSettings* settings = LightmapSettings::Instance())
        settings->SetLightProbes(dynamic_cast<const LightProbes*>(ScriptingObjectGetCachedPtr(probes)));
}

int32_t LightProbes_get_count(MonoObject* self)
{
    return ScriptingThis<LightProbes>(self).GetPositionCount();
}

int32_t LightProbes_get_cellCount(MonoObject* self)
{
    return ScriptingThis<LightProbes>(self).GetTetrahedronCount();
}

// Leaves the record as it was when the scene has no light probes.
void LightProbes_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, MonoObject* renderer,
                                                    SphericalHarmonicsL2* probe)
{
    const LightmapSettings* settings = LightmapSettings::Instance();
    const LightProbes* probes = settings ? settings->GetLightProbes() : nullptr;
    if (!probes)
        return;
    // By instance ID: a destroyed renderer counts as none.
    Object* native = renderer ? ResolveNullable(ScriptingObjectGetInstanceID(renderer)) : nullptr;
    const Renderer* source =
        native && IsDerivedFrom(*native, Renderer::kClassID) ? static_cast<const Renderer*>(native) : nullptr;
    probes->GetInterpolatedProbeForRenderer(*position, source, settings->GetGISettings().m_IndirectOutputScale, *probe);
}

const char* const kLightmapScriptNames[] = {
    "OrbelEngine.LightmapSettings::get_lightmaps",
    "OrbelEngine.LightmapSettings::get_lightmapsMode",
    "OrbelEngine.LightmapSettings::set_lightmapsMode",
    "OrbelEngine.Renderer::get_lightmapIndex",
    "OrbelEngine.Renderer::get_realtimeLightmapIndex",
    "OrbelEngine.LightmapSettings::set_lightmaps",
    "OrbelEngine.LightmapSettings::Reset",
    "OrbelEngine.LightmapSettings::get_lightmapsModeLegacy",
    "OrbelEngine.LightmapSettings::set_lightmapsModeLegacy",
    "OrbelEngine.LightmapSettings::get_lightProbes",
    "OrbelEngine.LightmapSettings::set_lightProbes",
    "OrbelEngine.LightProbes::get_count",
    "OrbelEngine.LightProbes::get_cellCount",
    "OrbelEngine.LightProbes::INTERNAL_CALL_GetInterpolatedProbe",
    nullptr,
};

const void* const kLightmapScriptFunctions[] = {
    InternalCallEntry(&LightmapSettings_get_lightmaps),
    InternalCallEntry(&LightmapSettings_get_lightmapsMode),
    InternalCallEntry(&LightmapSettings_set_lightmapsMode),
    InternalCallEntry(&Renderer_get_lightmapIndex),
    InternalCallEntry(&Renderer_get_realtimeLightmapIndex),
    InternalCallEntry(&LightmapSettings_set_lightmaps),
    InternalCallEntry(&LightmapSettings_Reset),
    InternalCallEntry(&LightmapSettings_get_lightmapsModeLegacy),
    InternalCallEntry(&LightmapSettings_set_lightmapsModeLegacy),
    InternalCallEntry(&LightmapSettings_get_lightProbes),
    InternalCallEntry(&LightmapSettings_set_lightProbes),
    InternalCallEntry(&LightProbes_get_count),
    InternalCallEntry(&LightProbes_get_cellCount),
    InternalCallEntry(&LightProbes_INTERNAL_CALL_GetInterpolatedProbe),
};
static_assert(sizeof(kLightmapScriptNames) / sizeof(kLightmapScriptNames[0]) ==
                  sizeof(kLightmapScriptFunctions) / sizeof(kLightmapScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterLightmapScriptBindings()
{
    RegisterInternalCallFamily(kLightmapScriptNames, kLightmapScriptFunctions);
}
