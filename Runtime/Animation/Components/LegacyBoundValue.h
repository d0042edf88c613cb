#pragma once

#include "Runtime/Animation/Binding/LegacyCurveBinding.h"

// Writes one blended value through a legacy bound curve; false when its kind writes nothing or its material,
// renderer or blend shape is not there.
bool SetBoundValue(const LegacyBoundCurve& binding, float value);
// Wakes the owner of a written plain or custom property, as a clip sampled onto an object at once does.
void AwakeBoundTarget(const LegacyBoundCurve& binding);
