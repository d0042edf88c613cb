#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/Flares/Flare.h"
#include "Runtime/Renderers/Flares/LensFlare.h"

namespace {
LensFlare& FlareThis(MonoObject* self)
{
    return ScriptingThis<LensFlare>(self);
}

MonoObject* LensFlare_get_flare(MonoObject* self)
{
    return ScriptingWrapperFor(FlareThis(self).GetFlare());
}

// By pointer: a null or destroyed flare (or an object of another class) leaves the lens flare without one.
void LensFlare_set_flare(MonoObject* self, MonoObject* flare)
{
    LensFlare& lensFlare = FlareThis(self);
    Object* native = ScriptingObjectGetCachedPtr(flare);
    lensFlare.SetFlare(native && IsDerivedFrom(*native, Flare::kClassID) ? static_cast<Flare*>(native) : nullptr);
}

float LensFlare_get_brightness(MonoObject* self)
{
    return FlareThis(self).m_Brightness;
}

void LensFlare_set_brightness(MonoObject* self, float brightness)
{
    FlareThis(self).SetBrightness(brightness);
}

float LensFlare_get_fadeSpeed(MonoObject* self)
{
    return FlareThis(self).m_FadeSpeed;
}

void LensFlare_set_fadeSpeed(MonoObject* self, float speed)
{
    FlareThis(self).SetFadeSpeed(speed);
}

void LensFlare_INTERNAL_get_color(MonoObject* self, ColorRGBAf* color)
{
    *color = FlareThis(self).m_Color;
}

void LensFlare_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    FlareThis(self).SetColor(*color);
}

const char* const kLensFlareScriptNames[] = {
    "OrbelEngine.LensFlare::get_flare",
    "OrbelEngine.LensFlare::set_flare",
    "OrbelEngine.LensFlare::get_brightness",
    "OrbelEngine.LensFlare::set_brightness",
    "OrbelEngine.LensFlare::get_fadeSpeed",
    "OrbelEngine.LensFlare::set_fadeSpeed",
    "OrbelEngine.LensFlare::INTERNAL_get_color",
    "OrbelEngine.LensFlare::INTERNAL_set_color",
    nullptr,
};

const void* const kLensFlareScriptFunctions[] = {
    InternalCallEntry(&LensFlare_get_flare),          InternalCallEntry(&LensFlare_set_flare),
    InternalCallEntry(&LensFlare_get_brightness),     InternalCallEntry(&LensFlare_set_brightness),
    InternalCallEntry(&LensFlare_get_fadeSpeed),      InternalCallEntry(&LensFlare_set_fadeSpeed),
    InternalCallEntry(&LensFlare_INTERNAL_get_color), InternalCallEntry(&LensFlare_INTERNAL_set_color),
};
static_assert(sizeof(kLensFlareScriptNames) / sizeof(kLensFlareScriptNames[0]) ==
                  sizeof(kLensFlareScriptFunctions) / sizeof(kLensFlareScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterLensFlareScriptBindings()
{
    RegisterInternalCallFamily(kLensFlareScriptNames, kLensFlareScriptFunctions);
}
