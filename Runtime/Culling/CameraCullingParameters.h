#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Sphere.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

class Camera;

// What light and shadow culling read of the camera that culls.
struct CameraCullingParameters
{
    Camera* camera = nullptr;
    Vector3f position;
    Vector3f forward;
    Matrix4x4f worldToClip;
    // The camera's layers and clip distances.
    uint32_t cullingMask = 0xFFFFFFFFu;
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    // Near distance used to clip light shapes.
    float nearClip = 0.0f;
    float shadowDistance = 0.0f;
    // The shadow-culling sphere, when set, replaces the single shadow plane.
    bool useShadowSphere = false;
    Sphere shadowSphere;
};
