#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

// The camera family's members beyond the command buffers' and the two the core serves: settings, matrices, point
// conversions, renders on demand, cull distances, copies and the mouse-event ray casts.
void RegisterCameraScriptBindings();

// Mouse-event ray casts shorter than this hit nothing.
constexpr float kMouseRayMinimumDistance = 1.1920929e-7f;

// The projection with its near plane replaced by the clip plane (camera space): the clip-space corner opposite
// the plane, q = P^-1 (sign x, sign y, 1, 1), scales the plane so that row 2 becomes c * plane - row 3 with
// c = 2 / (plane . q). A projection without an inverse or a plane that gives no finite c comes back unchanged.
Matrix4x4f CalculateObliqueMatrix(const Matrix4x4f& projection, const Vector4f& plane);
