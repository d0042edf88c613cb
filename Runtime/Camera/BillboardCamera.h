#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

// The camera values billboards turn to: set by each camera in its render set-up, replaced while shadow maps draw
// (BillboardCameraScope).
namespace Billboard {
struct CameraVectors
{
    Vector3f tangent;
    Vector3f normal;
    float angle = 0.0f; // 0..2 pi
};

// From the world-to-camera matrix: the tangent across the camera's view in the horizontal plane (the camera's x
// axis when it looks straight up or down), the normal, and the tangent's angle about y.
CameraVectors ComputeCameraVectors(const Matrix4x4f& worldToCamera);

// Sets or clears "BILLBOARD_FACE_CAMERA_POS" in the mask and writes "orbel_BillboardTangent",
// "orbel_BillboardNormal" and "orbel_BillboardCameraParams" (position, angle) into the device's built-in values.
void SetCameraGlobals(KeywordMask& keywords, bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                      const Vector3f& cameraPosition);

int FaceCameraPositionKeyword();
} // namespace Billboard
