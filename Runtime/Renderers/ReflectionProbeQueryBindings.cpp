#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"

#include <cstring>

namespace {
MonoClassField* ListField(MonoObject* list, const char* name)
{
    return Mono().mono_class_get_field_from_name(Mono().mono_object_get_class(list), name);
}

// Offset of a field inside an unboxed value of its class; -1 when the class has no such field.
int UnboxedOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(klass, name);
    if (!field)
        return -1;
    return static_cast<int>(Mono().mono_field_get_offset(field)) - static_cast<int>(2 * sizeof(void*));
}

// Fills the managed list of blend records with the probes that affect the renderer: its backing array is replaced
// by one of exactly the result's length when shorter, the pairs are written from index 0, its version moves on and
// its count becomes the result's length. Record layouts come from the runtime: the probe is a pointer-sized
// reference.
void Renderer_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* list)
{
    Renderer& renderer = ScriptingThis<Renderer>(self);
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    if (!list || !registry)
        return;
    MonoClassField* itemsField = ListField(list, "_items");
    MonoClassField* sizeField = ListField(list, "_size");
    MonoClassField* versionField = ListField(list, "_version");
    if (!itemsField || !sizeField || !versionField)
        return;
    MonoClass* arrayClass = Mono().mono_class_from_mono_type(Mono().mono_field_get_type(itemsField));
    MonoClass* recordClass = arrayClass ? Mono().mono_class_get_element_class(arrayClass) : nullptr;
    if (!recordClass)
        return;
    const int probeOffset = UnboxedOffset(recordClass, "probe");
    const int weightOffset = UnboxedOffset(recordClass, "weight");
    const int recordSize = Mono().mono_class_array_element_size(recordClass);
    if (probeOffset < 0 || weightOffset < 0 || recordSize < weightOffset + static_cast<int>(sizeof(float)))
        return;

    dynamic_array<ProbeWeight> weights(kMemTempAlloc);
    registry->GetClosestProbes(renderer.GetWorldAABB(), PPtr<Transform>(renderer.m_ProbeAnchor).Resolve(),
                               renderer.m_ReflectionProbeUsage, weights);
    // Usage 0 leaves the list as it was.
    if (renderer.m_ReflectionProbeUsage == 0)
        return;
    MonoArray* items = nullptr;
    Mono().mono_field_get_value(list, itemsField, &items);
    if (!items || ScriptingArrayLength(items) < weights.size()) {
        items = Mono().mono_array_new(Mono().mono_domain_get(), recordClass, weights.size());
        if (!items)
            return;
        Mono().mono_field_set_value(list, itemsField, items);
    }
    for (size_t i = 0; i < weights.size(); ++i) {
        char* record = Mono().mono_array_addr_with_size(items, recordSize, i);
        Mono().mono_gc_wbarrier_generic_store(record + probeOffset, ScriptingWrapperFor(weights[i].probe));
        std::memcpy(record + weightOffset, &weights[i].weight, sizeof(float));
    }
    int32_t version = 0;
    Mono().mono_field_get_value(list, versionField, &version);
    ++version;
    int32_t size = static_cast<int32_t>(weights.size());
    Mono().mono_field_set_value(list, sizeField, &size);
    Mono().mono_field_set_value(list, versionField, &version);
}

// The first slot's material as the renderer's own instance; null without a slot.
MonoObject* Renderer_get_material(MonoObject* self)
{
    Renderer& renderer = ScriptingThis<Renderer>(self);
    return ScriptingWrapperFor(renderer.GetMaterialInstance(0));
}

int32_t Renderer_get_isVisible(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Renderer>(self).IsVisible());
}

const char* const kReflectionProbeQueryNames[] = {
    "OrbelEngine.Renderer::GetClosestReflectionProbesInternal",
    "OrbelEngine.Renderer::get_material",
    "OrbelEngine.Renderer::get_isVisible",
    nullptr,
};

const void* const kReflectionProbeQueryFunctions[] = {
    InternalCallEntry(&Renderer_GetClosestReflectionProbesInternal),
    InternalCallEntry(&Renderer_get_material),
    InternalCallEntry(&Renderer_get_isVisible),
};
static_assert(sizeof(kReflectionProbeQueryNames) / sizeof(kReflectionProbeQueryNames[0]) ==
                  sizeof(kReflectionProbeQueryFunctions) / sizeof(kReflectionProbeQueryFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterReflectionProbeQueryBindings()
{
    RegisterInternalCallFamily(kReflectionProbeQueryNames, kReflectionProbeQueryFunctions);
}
