#pragma once

#include "Platform/GIKit/GIKitUpdateManager.h"
#include "Runtime/Foundation/Hash/Hash128.h"

#include <cstdint>

class Light;

// A light the kit holds: its state hash (the key, also its GUID in the kit) and its instance ID.
struct GILightEntry
{
    Hash128 hash;
    int32_t instanceID = 0;
};

// The engine's light attenuation at x = (distance / range)^2: 1 / (1 + 25x), faded out linearly from 0.64 to 1.
float GILightAttenuation(float x);
// The kit's default table with entries 0 and 1 zero and 2 to 14 the attenuation at the kit's samples squared.
void FillGILightFalloffTable(Enlighten::LightFalloffTable& table);
// The light as the kit's record inside a command under that GUID; false for a bounce intensity of 0 or a type the
// kit has no record for (area lights).
bool BuildGILightCommand(const Hash128& guid, const Light& light, const Enlighten::LightFalloffTable* table,
                         Enlighten::LightCommand& command);
// Builds and queues the command; false without an update manager or a light, or when the light is refused.
bool SendLightToKit(const Hash128& guid, const Light* light, Enlighten::MultithreadCpuUpdateManager* manager,
                    const Enlighten::LightFalloffTable* table);
