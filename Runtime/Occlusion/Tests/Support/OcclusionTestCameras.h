#pragma once

#include "Runtime/Occlusion/OcclusionGeometry.h"
#include "Runtime/Occlusion/OcclusionView.h"

#include <cmath>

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

// A camera at eye looking along forward (+z when it has no length; world up +y unless forward is near vertical),
// of focal length 1, with clip z from 0 at the near plane to w at the far plane (none for a far plane of 0).
inline OcclusionCamera LookCamera(const float eye[3], const float forward[3], float nearPlane = 0.1f,
                                  float farPlane = 100)
{
    float f[3] = {forward[0], forward[1], forward[2]};
    float length = std::sqrt(OcclusionDot3(f, f));
    if (!(length > 1e-3f))
        f[0] = 0, f[1] = 0, f[2] = 1, length = 1;
    for (float& c : f)
        c /= length;
    const bool vertical = std::fabs(f[1]) > 0.9f;
    const float up[3] = {vertical ? 1.0f : 0.0f, vertical ? 0.0f : 1.0f, 0};
    float r[3], u[3];
    OcclusionCross3(r, up, f);
    const float rl = std::sqrt(OcclusionDot3(r, r));
    for (float& c : r)
        c /= rl;
    OcclusionCross3(u, f, r);
    const float a = farPlane > 0 ? farPlane / (farPlane - nearPlane) : 1.0f;
    const float b = farPlane > 0 ? -farPlane * nearPlane / (farPlane - nearPlane) : -nearPlane;
    float m[16] = {};
    for (int j = 0; j < 3; ++j)
        m[j] = r[j], m[4 + j] = u[j], m[8 + j] = a * f[j], m[12 + j] = f[j];
    m[3] = -OcclusionDot3(r, eye), m[7] = -OcclusionDot3(u, eye);
    m[11] = -a * OcclusionDot3(f, eye) + b, m[15] = -OcclusionDot3(f, eye);
    OcclusionCamera camera;
    InitOcclusionCamera(&camera);
    SetOcclusionCamera(&camera, m, eye, 0, 1);
    return camera;
}
