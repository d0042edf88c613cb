#pragma once

#include "Runtime/Foundation/Utilities/AnimationBinding.h"

// The custom binding of a light's animatable float properties (handler index 25 of class 108). Attributes are the
// properties' serialized paths ("m_Intensity", "m_Color.r", "m_Shadows.m_Strength" ...); writes go through the
// light's setters, so its shared state is copied before it changes and the derived values follow.
constexpr int32_t kLightBindingIndex = 25;

CustomBindingHandler& GetLightBindingHandler();
