#include "Runtime/Camera/CullResults.h"

#include "Runtime/Lights/LightCulling.h"

CullResults::~CullResults()
{
    ReleaseActiveLights(activeLights);
    ReleaseCameraOcclusion(output);
}
