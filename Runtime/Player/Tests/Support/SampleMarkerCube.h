#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <algorithm>
#include <cmath>

// The sample's marker cube (Samples/Scripts/Marker.cs: a 0.3 cube at (2.5, 0.15, -6)), which the main camera draws
// from a command buffer with the stone's base pass after its opaque objects. It is lit by whatever light the last
// opaque pass left set, so a hidden light whose pass comes last (drawn without occlusion) changes its pixels alone.

// A rectangle of screen pixels, rows from the bottom, bounds included.
struct SampleScreenBox
{
    int left = 1 << 30, bottom = 1 << 30, right = -1, top = -1;

    bool Holds(int column, int row) const { return column >= left && column <= right && row >= bottom && row <= top; }
    bool Holds(const SampleScreenBox& other) const
    {
        return other.left >= left && other.right <= right && other.bottom >= bottom && other.top <= top;
    }
    void Add(int column, int row)
    {
        left = std::min(left, column), right = std::max(right, column);
        bottom = std::min(bottom, row), top = std::max(top, row);
    }
};

// The cube's corners on the camera's screen, a pixel wider on every side.
inline SampleScreenBox SampleMarkerCubeOnScreen(const Camera& camera)
{
    SampleScreenBox box;
    const Vector3f centre(2.5f, 0.15f, -6.0f);
    const float half = 0.15f;
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3f offset(corner & 1 ? half : -half, corner & 2 ? half : -half, corner & 4 ? half : -half);
        const Vector3f screen = camera.WorldToScreenPoint(centre + offset);
        box.Add(int(std::floor(screen.x)) - 1, int(std::floor(screen.y)) - 1);
        box.Add(int(std::ceil(screen.x)) + 1, int(std::ceil(screen.y)) + 1);
    }
    return box;
}
