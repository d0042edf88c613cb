#include "Runtime/Particles/Scripting/ParticleScriptCallTable.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

// The renderer's settings as scripts set them. Geometry jobs work on copies, so nothing waits; render and sort
// modes outside the defined ones draw nothing or leave the particles unsorted where they are used.
namespace {
namespace particle_renderer_calls {
ParticleRendererSettings& SettingsOf(MonoObject* self)
{
    return ScriptingThis<ParticleSystemRenderer>(self).GetSettings();
}

void RequireFinite(float value)
{
    if (!std::isfinite(value))
        RaiseArgumentException("Particle renderer settings take finite numbers");
}

template <auto Field> auto Get(MonoObject* self)
{
    using Value = std::remove_cvref_t<decltype(SettingsOf(self).*Field)>;
    // The 16-bit modes go back as the int the script passed.
    if constexpr (std::is_same_v<Value, uint16_t>)
        return static_cast<int32_t>(SettingsOf(self).*Field);
    else
        return SettingsOf(self).*Field;
}

template <auto Field, typename Value> void Set(MonoObject* self, Value value)
{
    ParticleRendererSettings& settings = SettingsOf(self);
    using Stored = std::remove_cvref_t<decltype(settings.*Field)>;
    if constexpr (std::is_floating_point_v<Value>)
        RequireFinite(value);
    // The modes keep the low 16 bits of the script's int.
    settings.*Field = static_cast<Stored>(value);
}

float get_sortingFudge(MonoObject* self)
{
    return ScriptingThis<ParticleSystemRenderer>(self).GetSortingFudge();
}

void INTERNAL_get_pivot(MonoObject* self, Vector3f* pivot)
{
    *pivot = SettingsOf(self).pivot;
}

void INTERNAL_set_pivot(MonoObject* self, const Vector3f* pivot)
{
    ParticleRendererSettings& settings = SettingsOf(self);
    for (float component : {pivot->x, pivot->y, pivot->z})
        RequireFinite(component);
    settings.pivot = *pivot;
}

MonoObject* get_mesh(MonoObject* self)
{
    Object* mesh = ::ResolveNullable(ScriptingThis<ParticleSystemRenderer>(self).GetMeshReference(0).GetInstanceID());
    return mesh ? ScriptingWrapperFor(mesh) : nullptr;
}

void set_mesh(MonoObject* self, MonoObject* mesh)
{
    ParticleSystemRenderer& renderer = ScriptingThis<ParticleSystemRenderer>(self);
    renderer.SetMeshReference(0, PPtr<Mesh>(ScriptingObjectGetInstanceID(mesh)));
    renderer.UpdateMeshCache();
}

#define RENDERER_CALL(name, function)                                                                                  \
    {                                                                                                                  \
        "OrbelEngine.ParticleSystemRenderer::" name, InternalCallEntry(function)                                       \
    }
#define RENDERER_PROPERTY(name, field, Value)                                                                          \
    RENDERER_CALL("get_" name, &Get<&ParticleRendererSettings::field>),                                                \
        RENDERER_CALL("set_" name, (&Set<&ParticleRendererSettings::field, Value>))

const ParticleScriptCall kRendererScriptCalls[] = {
    RENDERER_PROPERTY("renderMode", renderMode, int32_t),
    RENDERER_PROPERTY("sortMode", sortMode, int32_t),
    RENDERER_PROPERTY("minParticleSize", minParticleSize, float),
    RENDERER_PROPERTY("maxParticleSize", maxParticleSize, float),
    RENDERER_PROPERTY("cameraVelocityScale", cameraVelocityScale, float),
    RENDERER_PROPERTY("velocityScale", velocityScale, float),
    RENDERER_PROPERTY("lengthScale", lengthScale, float),
    RENDERER_CALL("get_sortingFudge", &get_sortingFudge),
    RENDERER_CALL("set_sortingFudge", (&Set<&ParticleRendererSettings::sortingFudge, float>)),
    RENDERER_PROPERTY("normalDirection", normalDirection, float),
    RENDERER_PROPERTY("alignment", renderAlignment, int32_t),
    RENDERER_CALL("INTERNAL_get_pivot", &INTERNAL_get_pivot),
    RENDERER_CALL("INTERNAL_set_pivot", &INTERNAL_set_pivot),
    RENDERER_CALL("get_mesh", &get_mesh),
    RENDERER_CALL("set_mesh", &set_mesh),
};
#undef RENDERER_PROPERTY
#undef RENDERER_CALL
} // namespace particle_renderer_calls
} // namespace

std::span<const ParticleScriptCall> ParticleRendererScriptCalls()
{
    return particle_renderer_calls::kRendererScriptCalls;
}
