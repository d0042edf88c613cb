#pragma once

#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Culling/CameraCullingParameters.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"

#include <cstdint>

class Light;
struct CameraCullingInput;
struct CameraCullingOutput;

// A local light's scissor rectangle in viewport units; valid unless the shape projected to nothing.
struct LightScreenRecord
{
    Rectf rect;
    uint8_t valid = 0;
};

// Light culling for one camera and frame, in the order the camera's culling runs it:
// GatherCullableLights, AddDirectionalLights, ScheduleLocalLightCulling (wait on the ticket), AddLocalActiveLights.
// Every list is filled by the step that owns it; the caller sizes nothing.

// Walks the registry: area, baked-only, masked-out, too dim and invalid lights stay out; directional lights go to
// one list, spot and point lights to the other with their bounding spheres and shadow flags.
void GatherCullableLights(dynamic_array<Light*>& directional, dynamic_array<Light*>& local,
                          dynamic_array<Vector4f>& boundingSpheres, dynamic_array<int32_t>& shadowFlags,
                          const CameraCullingParameters& parameters);
// The main directional light first (when there is one), then the rest in list order.
void AddDirectionalLights(Light* const* lights, int count, ActiveLights& active);
// The first light of the greatest importance (shadow casters count 16 times), never one of render mode 2; -1 for
// none.
int FindMainLightIndex(Light* const* lights, int count);

// The lists the visibility job writes, owned by the caller until AddLocalActiveLights consumed them.
struct LocalLightCullingLists
{
    LocalLightCullingLists()
        : visible(kMemTempAlloc), fading(kMemTempAlloc), fadeValues(kMemTempAlloc), screenRecords(kMemTempAlloc),
          occlusionFlags(kMemTempAlloc)
    {
    }

    dynamic_array<int32_t> visible;
    dynamic_array<int32_t> fading;
    dynamic_array<float> fadeValues;
    dynamic_array<LightScreenRecord> screenRecords;
    // One per local light for the occlusion narrowing: every light that survives its box test also gets the
    // cluster search.
    dynamic_array<uint8_t> occlusionFlags;
};

// Tests the local lights against the culling planes on a job after `dependency`; leaves `ticket` empty without
// local lights. When the camera's output (read when the job runs) says occlusion is on, each batch's visible lights
// are narrowed to those the camera's occlusion result does not prove hidden. The input and output stay alive and
// unchanged until the ticket completes.
void ScheduleLocalLightCulling(JobTicket& ticket, const JobTicket& dependency,
                               const CameraCullingInput& sceneParameters,
                               const dynamic_array<Vector4f>& boundingSpheres, const dynamic_array<Light*>& local,
                               LocalLightCullingLists& lists, const CameraCullingParameters& parameters,
                               const CameraCullingOutput* occlusion = nullptr);
// On-screen records of the visible lights, then off-screen records of the fading ones.
void AddLocalActiveLights(const CameraCullingParameters& parameters, const dynamic_array<Light*>& local,
                          const dynamic_array<Vector4f>& boundingSpheres, LocalLightCullingLists& lists,
                          ActiveLights& active);

// The steps above in order for one camera: releases what active held, then fills it and the spheres. The
// shadow steps are not part of it: every record's shadow data stays null.
void CullLightsForCamera(const CameraCullingInput& sceneParameters, const CameraCullingParameters& parameters,
                         const JobTicket& dependency, ActiveLights& active, dynamic_array<Vector4f>& boundingSpheres,
                         const CameraCullingOutput* occlusion = nullptr);

// The render settings' fallback sun; with filters the gathering rules apply (any culling mask bit will do).
Light* FindBrightestDirectionalLight(bool applyCullingFilters);

// Drops the light-state reference of every record and empties the list.
void ReleaseActiveLights(ActiveLights& active);
