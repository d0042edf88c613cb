#include "Runtime/Camera/LightCullingDriver.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <cmath>

float GetCurrentShadowDistance()
{
    const QualitySetting* level = GetCurrentQualityLevel();
    if (!level)
        return 0.0f;
    const float distance = level->shadowDistance;
    return level->shadows != 0 && std::isfinite(distance) && distance > 0.0f ? distance : 0.0f;
}

void CullLights(CullResults& results, const CameraCullingInput& sceneParameters)
{
    CullLightsForCamera(sceneParameters, results.cameraParameters, results.pendingJobTicket, results.activeLights,
                        results.lightBoundingSpheres, &results.output);
    SetupLightShadowRecords(results);
}
