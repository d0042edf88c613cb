#pragma once

// GetCurrentQualityLevel, which the render loops read with the shadow distance.
#include "Runtime/Player/Settings/QualitySettings.h"

struct CameraCullingInput;
struct CullResults;

// One camera's light culling into its results: gathers the registered lights, lists the directional ones, tests
// the local ones on a job and lists those that reach the view, then gives the shadowed ones their shadow records.
void CullLights(CullResults& results, const CameraCullingInput& sceneParameters);

// The shadow distance of the quality level in force; 0 without settings or with shadows off.
float GetCurrentShadowDistance();
