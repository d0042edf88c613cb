#include "Runtime/Camera/CullResults.h"

#include "Runtime/Lights/LightState.h"

CullResults::~CullResults()
{
    for (ActiveLight& light : activeLights.lights) {
        if (light.state)
            light.state->Release();
        light.state = nullptr;
    }
}
