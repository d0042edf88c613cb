#pragma once

#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

class Camera;
class Canvas;
class RectTransform;
class Transform;

// Screen and pixel geometry of user-interface rectangles. Stateless; every argument object may be null, which
// answers false, the point, the rect or the zero rect.

// Whether the screen point lies on the rect transform's rectangle: through the camera's ray when given, else in
// the screen's own pixels (an overlay canvas), where the border counts as inside.
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, RectTransform* rectTransform, const Camera* camera);
// The point (in the element's local space) moved so that it falls on a whole pixel of the canvas.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
// The rect transform's rectangle with its edges moved onto whole pixels of the canvas.
Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);

float DistancePointToSegment(const Vector3f& point, const Vector3f& a, const Vector3f& b);
// 0 inside the quad (x and y only, even-odd), else the least distance to its edges.
float DistancePointToQuad(const Vector3f quad[4], const Vector2f& point);
// What rounding every ancestor's scaled local position (below stop) to whole pixels would move a point.
Vector3f PixelOffsetAlongParents(const Transform& transform, const Transform* stop, float scale);
