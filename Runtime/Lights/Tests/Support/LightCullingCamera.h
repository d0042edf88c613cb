#pragma once

#include "Runtime/Culling/CameraCullingParameters.h"
#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"

// A camera at the origin looking along +z (60 degrees, square) as light culling sees it: its parameters and its
// frustum as culling planes.
inline void MakeLightCullingCamera(float nearClip, float farClip, float shadowDistance,
                                   CameraCullingParameters& parameters, CameraCullingInput& input)
{
    Matrix4x4f projection, view;
    projection.SetPerspective(60.0f, 1.0f, nearClip, farClip);
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(&projection, &view, &parameters.worldToClip);
    parameters.position = Vector3f(0.0f, 0.0f, 0.0f);
    parameters.forward = Vector3f(0.0f, 0.0f, 1.0f);
    parameters.cameraNear = nearClip;
    parameters.cameraFar = farClip;
    parameters.nearClip = nearClip;
    parameters.shadowDistance = shadowDistance;
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(parameters.worldToClip, planes);
    SetCullingPlanes(input, planes, kFrustumPlaneCount);
}
