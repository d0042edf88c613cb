#include "Runtime/Lights/Scripting/LightScriptBindings.h"

#include "Runtime/CommandBuffer/CommandBufferHandles.h"
#include "Runtime/CommandBuffer/CommandBufferLists.h"
#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

namespace {
Light& ThisLight(MonoObject* self)
{
    return ScriptingThis<Light>(self);
}

// Shadow types run 0 none to 2 soft and render modes 0 auto to 2 vertex; a negative value reads as a large one.
bool IsAboveTwo(int32_t value)
{
    return static_cast<uint32_t>(value) > 2u;
}

// The texture of a managed argument by instance ID (it may have been unloaded since), null for none or another
// class.
Texture* TextureArgument(MonoObject* texture)
{
    PPtr<Texture> reference;
    reference.SetInstanceID(ScriptingObjectGetInstanceID(texture));
    return reference.Resolve();
}

int32_t Light_get_type(MonoObject* self)
{
    return ThisLight(self).GetType();
}

void Light_set_type(MonoObject* self, int32_t type)
{
    ThisLight(self).SetType(type);
}

void Light_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value)
{
    *value = ThisLight(self).GetColor();
}

void Light_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* value)
{
    ThisLight(self).SetColor(*value);
}

float Light_get_intensity(MonoObject* self)
{
    return ThisLight(self).GetIntensity();
}

void Light_set_intensity(MonoObject* self, float intensity)
{
    ThisLight(self).SetIntensity(intensity);
}

void Light_set_bounceIntensity(MonoObject* self, float intensity)
{
    ThisLight(self).SetBounceIntensity(intensity);
}

int32_t Light_get_shadows(MonoObject* self)
{
    return ThisLight(self).GetShadows();
}

void Light_set_shadows(MonoObject* self, int32_t type)
{
    Light& light = ThisLight(self);
    if (IsAboveTwo(type))
        RaiseArgumentException("Invalid value for shadows");
    light.SetShadows(type);
}

float Light_get_shadowStrength(MonoObject* self)
{
    return ThisLight(self).GetShadowStrength();
}

void Light_set_shadowStrength(MonoObject* self, float value)
{
    ThisLight(self).SetShadowStrength(value);
}

float Light_get_shadowBias(MonoObject* self)
{
    return ThisLight(self).GetShadowBias();
}

void Light_set_shadowBias(MonoObject* self, float value)
{
    ThisLight(self).SetShadowBias(value);
}

float Light_get_shadowNormalBias(MonoObject* self)
{
    return ThisLight(self).GetShadowNormalBias();
}

void Light_set_shadowNormalBias(MonoObject* self, float value)
{
    ThisLight(self).SetShadowNormalBias(value);
}

float Light_get_shadowNearPlane(MonoObject* self)
{
    return ThisLight(self).GetShadowNearPlane();
}

void Light_set_shadowNearPlane(MonoObject* self, float value)
{
    ThisLight(self).SetShadowNearPlane(value);
}

float Light_get_shadowSoftness()
{
    return 4.0f;
}

float Light_get_range(MonoObject* self)
{
    return ThisLight(self).GetRange();
}

void Light_set_range(MonoObject* self, float range)
{
    ThisLight(self).SetRange(range);
}

float Light_get_spotAngle(MonoObject* self)
{
    return ThisLight(self).GetSpotAngle();
}

void Light_set_spotAngle(MonoObject* self, float angle)
{
    ThisLight(self).SetSpotAngle(angle);
}

float Light_get_cookieSize(MonoObject* self)
{
    return ThisLight(self).GetCookieSize();
}

void Light_set_cookieSize(MonoObject* self, float size)
{
    ThisLight(self).SetCookieSize(size);
}

MonoObject* Light_get_cookie(MonoObject* self)
{
    return ScriptingWrapperFor(ThisLight(self).GetCookie());
}

void Light_set_cookie(MonoObject* self, MonoObject* cookie)
{
    Light& light = ThisLight(self);
    light.SetCookie(TextureArgument(cookie));
}

// The light's flare asset, null for none (or without the flare classes).
MonoObject* Light_get_flare(MonoObject* self)
{
    Light& light = ThisLight(self);
    return light.GetFlare() ? ScriptingWrapperFor(PPtr<Object>(light.GetFlareInstanceID()).Resolve()) : nullptr;
}

// A managed argument of another class (or a gone asset) clears the flare.
void Light_set_flare(MonoObject* self, MonoObject* flare)
{
    ThisLight(self).SetFlareByInstanceID(flare ? ScriptingObjectGetInstanceID(flare) : 0);
}

int32_t Light_get_renderMode(MonoObject* self)
{
    return ThisLight(self).GetRenderMode();
}

void Light_set_renderMode(MonoObject* self, int32_t mode)
{
    Light& light = ThisLight(self);
    if (IsAboveTwo(mode))
        RaiseArgumentException("Invalid value for renderMode");
    light.SetRenderMode(mode);
}

int32_t Light_get_alreadyLightmapped(MonoObject* self)
{
    return ScriptingBool(ThisLight(self).GetActuallyLightmapped());
}

void Light_set_alreadyLightmapped(MonoObject* self, int32_t lightmapped)
{
    ThisLight(self).SetActuallyLightmapped(ScriptingBoolArg(lightmapped));
}

int32_t Light_get_cullingMask(MonoObject* self)
{
    return static_cast<int32_t>(ThisLight(self).GetCullingMask());
}

void Light_set_cullingMask(MonoObject* self, int32_t mask)
{
    ThisLight(self).SetCullingMask(static_cast<uint32_t>(mask));
}

// The registry refuses layers outside 0..31, so the layer is reduced first (a negative one too).
MonoArray* Light_GetLights(int32_t type, int32_t layer)
{
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass = manager ? manager->GetClassForClassID(Light::kClassID) : nullptr;
    if (!klass)
        return nullptr;
    dynamic_array<Object*> lights(kMemTempAlloc);
    if (LightRegistry* registry = GetLightRegistry())
        registry->GetLights(type, static_cast<int>(static_cast<uint32_t>(layer) % 32u), lights);
    return FillScriptingObjectArray(klass, lights.data(), lights.size());
}

int32_t Light_get_pixelLightCount()
{
    const QualitySetting* level = GetCurrentQualityLevel();
    return level ? level->pixelLightCount : 0;
}

void Light_set_pixelLightCount(int32_t count)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetPixelLightCount(count);
}

// ---- Command buffers at the light's events ----

// Every member checks the event before it touches a list or the state: an event outside the light's lists changes
// nothing, not even the state's sharing.
bool IsLightEvent(const Light& light, int32_t event)
{
    return light.GetState().commandBuffers.IsValidEvent(event);
}

// A null buffer is reported by the lists and adds nothing.
void Light_AddCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    Light& light = ThisLight(self);
    if (IsLightEvent(light, event))
        light.GetWritableState().commandBuffers.Add(event, CommandBufferOfHandle(buffer));
}

void Light_RemoveCommandBuffer(MonoObject* self, int32_t event, MonoObject* buffer)
{
    Light& light = ThisLight(self);
    if (IsLightEvent(light, event))
        light.GetWritableState().commandBuffers.Remove(event, CommandBufferOfHandle(buffer));
}

void Light_RemoveCommandBuffers(MonoObject* self, int32_t event)
{
    Light& light = ThisLight(self);
    if (IsLightEvent(light, event))
        light.GetWritableState().commandBuffers.RemoveEvent(event);
}

void Light_RemoveAllCommandBuffers(MonoObject* self)
{
    ThisLight(self).GetWritableState().commandBuffers.RemoveAll();
}

MonoArray* Light_GetCommandBuffers(MonoObject* self, int32_t event)
{
    return NewCommandBufferHandleArray(ThisLight(self).GetState().commandBuffers, event);
}

int32_t Light_get_commandBufferCount(MonoObject* self)
{
    return ThisLight(self).GetState().commandBuffers.Count();
}

const char* const kLightScriptNames[] = {
    "OrbelEngine.Light::get_type",
    "OrbelEngine.Light::set_type",
    "OrbelEngine.Light::INTERNAL_get_color",
    "OrbelEngine.Light::INTERNAL_set_color",
    "OrbelEngine.Light::get_intensity",
    "OrbelEngine.Light::set_intensity",
    "OrbelEngine.Light::set_bounceIntensity",
    "OrbelEngine.Light::get_shadows",
    "OrbelEngine.Light::set_shadows",
    "OrbelEngine.Light::get_shadowStrength",
    "OrbelEngine.Light::set_shadowStrength",
    "OrbelEngine.Light::get_shadowBias",
    "OrbelEngine.Light::set_shadowBias",
    "OrbelEngine.Light::get_shadowNormalBias",
    "OrbelEngine.Light::set_shadowNormalBias",
    "OrbelEngine.Light::get_shadowNearPlane",
    "OrbelEngine.Light::set_shadowNearPlane",
    "OrbelEngine.Light::get_shadowSoftness",
    "OrbelEngine.Light::get_range",
    "OrbelEngine.Light::set_range",
    "OrbelEngine.Light::get_spotAngle",
    "OrbelEngine.Light::set_spotAngle",
    "OrbelEngine.Light::get_cookieSize",
    "OrbelEngine.Light::set_cookieSize",
    "OrbelEngine.Light::get_cookie",
    "OrbelEngine.Light::set_cookie",
    "OrbelEngine.Light::get_flare",
    "OrbelEngine.Light::set_flare",
    "OrbelEngine.Light::get_renderMode",
    "OrbelEngine.Light::set_renderMode",
    "OrbelEngine.Light::get_alreadyLightmapped",
    "OrbelEngine.Light::set_alreadyLightmapped",
    "OrbelEngine.Light::get_cullingMask",
    "OrbelEngine.Light::set_cullingMask",
    "OrbelEngine.Light::GetLights",
    "OrbelEngine.Light::get_pixelLightCount",
    "OrbelEngine.Light::set_pixelLightCount",
    // The quality settings' property of the same name is the same field.
    "OrbelEngine.QualitySettings::get_pixelLightCount",
    "OrbelEngine.QualitySettings::set_pixelLightCount",
    "OrbelEngine.Light::AddCommandBuffer",
    "OrbelEngine.Light::RemoveCommandBuffer",
    "OrbelEngine.Light::RemoveCommandBuffers",
    "OrbelEngine.Light::RemoveAllCommandBuffers",
    "OrbelEngine.Light::GetCommandBuffers",
    "OrbelEngine.Light::get_commandBufferCount",
    nullptr,
};

const void* const kLightScriptFunctions[] = {
    InternalCallEntry(&Light_get_type),
    InternalCallEntry(&Light_set_type),
    InternalCallEntry(&Light_INTERNAL_get_color),
    InternalCallEntry(&Light_INTERNAL_set_color),
    InternalCallEntry(&Light_get_intensity),
    InternalCallEntry(&Light_set_intensity),
    InternalCallEntry(&Light_set_bounceIntensity),
    InternalCallEntry(&Light_get_shadows),
    InternalCallEntry(&Light_set_shadows),
    InternalCallEntry(&Light_get_shadowStrength),
    InternalCallEntry(&Light_set_shadowStrength),
    InternalCallEntry(&Light_get_shadowBias),
    InternalCallEntry(&Light_set_shadowBias),
    InternalCallEntry(&Light_get_shadowNormalBias),
    InternalCallEntry(&Light_set_shadowNormalBias),
    InternalCallEntry(&Light_get_shadowNearPlane),
    InternalCallEntry(&Light_set_shadowNearPlane),
    InternalCallEntry(&Light_get_shadowSoftness),
    InternalCallEntry(&Light_get_range),
    InternalCallEntry(&Light_set_range),
    InternalCallEntry(&Light_get_spotAngle),
    InternalCallEntry(&Light_set_spotAngle),
    InternalCallEntry(&Light_get_cookieSize),
    InternalCallEntry(&Light_set_cookieSize),
    InternalCallEntry(&Light_get_cookie),
    InternalCallEntry(&Light_set_cookie),
    InternalCallEntry(&Light_get_flare),
    InternalCallEntry(&Light_set_flare),
    InternalCallEntry(&Light_get_renderMode),
    InternalCallEntry(&Light_set_renderMode),
    InternalCallEntry(&Light_get_alreadyLightmapped),
    InternalCallEntry(&Light_set_alreadyLightmapped),
    InternalCallEntry(&Light_get_cullingMask),
    InternalCallEntry(&Light_set_cullingMask),
    InternalCallEntry(&Light_GetLights),
    InternalCallEntry(&Light_get_pixelLightCount),
    InternalCallEntry(&Light_set_pixelLightCount),
    InternalCallEntry(&Light_get_pixelLightCount),
    InternalCallEntry(&Light_set_pixelLightCount),
    InternalCallEntry(&Light_AddCommandBuffer),
    InternalCallEntry(&Light_RemoveCommandBuffer),
    InternalCallEntry(&Light_RemoveCommandBuffers),
    InternalCallEntry(&Light_RemoveAllCommandBuffers),
    InternalCallEntry(&Light_GetCommandBuffers),
    InternalCallEntry(&Light_get_commandBufferCount),
};
static_assert(sizeof(kLightScriptNames) / sizeof(kLightScriptNames[0]) ==
                  sizeof(kLightScriptFunctions) / sizeof(kLightScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterLightScriptBindings()
{
    RegisterInternalCallFamily(kLightScriptNames, kLightScriptFunctions);
}
