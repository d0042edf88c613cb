#pragma once

struct CameraCullingInput;
struct CullResults;
struct QualitySetting;

// One camera's light culling into its results: gathers the registered lights, lists the directional ones, tests
// the local ones on a job and lists those that reach the view, then gives the shadowed ones their shadow records.
void CullLights(CullResults& results, const CameraCullingInput& sceneParameters);

// The quality level in force; null without settings.
const QualitySetting* GetCurrentQualityLevel();
// The shadow distance of the quality level in force; 0 without settings or with shadows off.
float GetCurrentShadowDistance();
