#include "Runtime/Camera/LightCullingDriver.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <cmath>

const QualitySetting* GetCurrentQualityLevel()
{
    const QualitySettings* settings = GetQualitySettings();
    if (!settings)
        return nullptr;
    const int index = settings->GetCurrentIndex();
    const QualitySettingArray& levels = settings->GetLevels();
    if (index < 0 || static_cast<size_t>(index) >= levels.size())
        return nullptr;
    return &levels[static_cast<size_t>(index)];
}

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
                        results.lightBoundingSpheres);
    SetupLightShadowRecords(results);
}
