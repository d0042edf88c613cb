#pragma once

#include "Runtime/Animation/Binding/LegacyCurveBinding.h"
#include "Runtime/Foundation/Math/Quaternionf.h"

// Writes one blended value through a legacy bound curve; false when its kind writes nothing or its material,
// renderer or blend shape is not there.
bool SetBoundValue(const LegacyBoundCurve& binding, float value);
// Wakes the owner of a written plain or custom property, as a clip sampled onto an object at once does.
void AwakeBoundTarget(const LegacyBoundCurve& binding);
// Unit length, or the identity for a rotation too short to have a direction (a blend's sum, a sampled key).
Quaternionf NormalizedRotationOrIdentity(const Quaternionf& q);
