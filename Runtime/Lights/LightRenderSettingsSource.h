#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"

#include <cstdint>

// What the light passes read of the scene's render settings. The render settings install it when their class
// initialises; until then (and with a null entry) there is no default spot cookie and no ambient.
struct LightRenderSettingsSource
{
    // Instance ID of the render settings' spot cookie; 0 for none.
    int32_t (*getSpotCookie)() = nullptr;
    // The ambient sky colour and intensity; false while no render settings exist.
    bool (*getAmbientSky)(ColorRGBAf& skyColor, float& intensity) = nullptr;
};

void SetLightRenderSettingsSource(const LightRenderSettingsSource& source);
const LightRenderSettingsSource& GetLightRenderSettingsSource();
