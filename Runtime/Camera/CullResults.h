#pragma once

#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Culling/ActiveLights.h"
#include "Runtime/Culling/CameraCullingParameters.h"
#include "Runtime/Culling/PerObjectLights.h"
#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Culling/VisibleObject.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <cstdint>
#include <memory>
#include <vector>

class Camera;
class Shader;

// One camera's culling results: what the render loops draw and light.
struct CullResults
{
    CullResults() = default;
    // Drops the light-state reference of every active light.
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    CameraCullingInput input;
    CameraCullingOutput output;
    // The storage behind output's index lists, one buffer per node list.
    dynamic_array<int32_t> visibleIndices[kNodeListCount];
    CameraCullingParameters cameraParameters;

    // One per visible renderer, in node-list order.
    dynamic_array<VisibleObject> visibleObjects;
    // 0 vertex-lit, 1 forward, 2 light pre-pass, 3 deferred shading.
    int renderingPath = 1;
    // Null without replacement; the tag's name ID (0 for no tag).
    Shader* replacementShader = nullptr;
    int replacementTagID = 0;

    ActiveLights activeLights;
    // The records the active lights' shadow data point at; made by light culling.
    std::vector<std::unique_ptr<LightShadowRecord>> shadowRecords;
    ShadowCullData shadowCullData;
    // One per spot or point light that light culling gathered; an active light's index names its entry.
    dynamic_array<Vector4f> lightBoundingSpheres;
    // Work light culling must wait for before its job runs; empty when culling has nothing pending.
    JobTicket pendingJobTicket;

    // Wait on perObjectLightsTicket before reading the lists.
    PerObjectLightLists perObjectLights;
    JobTicket perObjectLightsTicket;
};
