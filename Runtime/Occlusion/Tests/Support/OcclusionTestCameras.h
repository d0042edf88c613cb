#pragma once

#include "Runtime/Occlusion/OcclusionView.h"

// Cameras at the origin looking along +z, clip z from -w (near) to w (far) before the setter converts it.
inline void PerspectiveMatrix(float out[16], float focal, float aspect, float nearPlane, float farPlane)
{
    const float m[16] = {focal / aspect,
                         0,
                         0,
                         0,
                         0,
                         focal,
                         0,
                         0,
                         0,
                         0,
                         (farPlane + nearPlane) / (farPlane - nearPlane),
                         -2 * farPlane * nearPlane / (farPlane - nearPlane),
                         0,
                         0,
                         1,
                         0};
    for (int at = 0; at < 16; ++at)
        out[at] = m[at];
}

inline OcclusionCamera PerspectiveCamera(float focal = 1, float nearPlane = 1, float farPlane = 10)
{
    float m[16];
    PerspectiveMatrix(m, focal, 1, nearPlane, farPlane);
    const float eye[3] = {0, 0, 0};
    OcclusionCamera camera;
    InitOcclusionCamera(&camera);
    SetOcclusionCamera(&camera, m, eye, 1, 1);
    return camera;
}
