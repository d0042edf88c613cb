#include "Runtime/Camera/LightCullingDriver.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <cmath>

CullResults::~CullResults()
{
    ReleaseActiveLights(activeLights);
}

float GetCurrentShadowDistance()
{
    const QualitySettings* settings = GetQualitySettings();
    if (!settings)
        return 0.0f;
    const int index = settings->GetCurrentIndex();
    const QualitySettingArray& levels = settings->GetLevels();
    if (index < 0 || static_cast<size_t>(index) >= levels.size())
        return 0.0f;
    const QualitySetting& level = levels[static_cast<size_t>(index)];
    const float distance = level.shadowDistance;
    return level.shadows != 0 && std::isfinite(distance) && distance > 0.0f ? distance : 0.0f;
}

void CullLights(CullResults& results, const CameraCullingInput& sceneParameters)
{
    ActiveLights& active = results.activeLights;
    ReleaseActiveLights(active);
    active = ActiveLights();
    results.lightBoundingSpheres.clear();
    LightRegistry* registry = GetLightRegistry();
    if (!registry || registry->IsEmpty())
        return;

    const CameraCullingParameters& parameters = results.cameraParameters;
    dynamic_array<Light*> directional(kMemTempAlloc);
    dynamic_array<Light*> local(kMemTempAlloc);
    dynamic_array<int32_t> shadowFlags(kMemTempAlloc);
    GatherCullableLights(directional, local, results.lightBoundingSpheres, shadowFlags, parameters);
    active.lights.reserve(directional.size() + local.size());
    AddDirectionalLights(directional.data(), static_cast<int>(directional.size()), active);

    LocalLightCullingLists lists;
    JobTicket ticket;
    ScheduleLocalLightCulling(ticket, results.pendingJobTicket, sceneParameters, results.lightBoundingSpheres, local,
                              lists, parameters);
    WaitForJobTicket(ticket);
    AddLocalActiveLights(parameters, local, results.lightBoundingSpheres, lists, active);
}
