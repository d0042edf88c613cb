#include "Runtime/UI/RectTransformUtility.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/UI/Canvas.h"

#include <cmath>

namespace {
constexpr float kVanishingW = 0.0000001f;

// The point through the matrix with the perspective divide; the origin when w vanishes (a degenerate matrix).
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector4f v = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    if (!(std::fabs(v.w) > kVanishingW))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
}

// The canvas-space matrices of an element and the canvas values the snap needs; false when the element is to be
// left as it is (world space, scale 0, no canvas rect transform).
struct CanvasSnap
{
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    float scale = 1.0f;
    float rx = 0.0f, ry = 0.0f;
    Vector3f offset;

    bool Prepare(Transform& element, Canvas& canvas)
    {
        if (canvas.GetRenderMode() == kCanvasWorldSpace)
            return false;
        scale = canvas.GetScaleFactor();
        Transform* canvasTransform = canvas.GetGameObject().QueryTransform();
        if (scale == 0.0f || !canvasTransform || canvasTransform->GetClassID() != RectTransform::kClassID)
            return false;
        RectTransform& canvasRect = *static_cast<RectTransform*>(canvasTransform);
        const Matrix4x4f worldToCanvas = canvasRect.GetWorldToLocalMatrix();
        const Matrix4x4f elementToWorld = element.GetLocalToWorldMatrix();
        MultiplyMatrices4x4(&worldToCanvas, &elementToWorld, &toCanvas);
        InvertMatrix4x4Full(toCanvas, fromCanvas);
        const Rectf& rect = canvasRect.GetRect();
        rx = rect.x;
        ry = rect.y;
        offset = PixelOffsetAlongParents(element, &canvasRect, scale);
        return true;
    }

    // An element-space point onto the nearest whole canvas pixel and back.
    Vector3f Snap(const Vector3f& point) const
    {
        Vector3f c = ProjectPoint(toCanvas, point);
        c.x = (std::floor(c.x * scale - rx + 0.5f) + rx) / scale;
        c.y = (std::floor(c.y * scale - ry + 0.5f) + ry) / scale;
        return ProjectPoint(fromCanvas, c);
    }
};
} // namespace

float DistancePointToSegment(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = b - a;
    const float lengthSquared = Dot(d, d);
    const float t = lengthSquared == 0.0f ? 0.0f : Dot(p - a, d) / lengthSquared;
    if (lengthSquared == 0.0f || t < 0.0f)
        return Magnitude(p - a);
    if (t > 1.0f)
        return Magnitude(p - b);
    return Magnitude(p - (a + d * t));
}

float DistancePointToQuad(const Vector3f quad[4], const Vector2f& p)
{
    bool inside = false;
    for (int i = 0; i < 4; ++i) {
        // Edges (q1, q0), (q2, q1), (q3, q2), (q0, q3).
        const Vector3f& a = quad[(i + 1) % 4];
        const Vector3f& b = quad[i];
        // Only an edge whose ends lie on both sides of p.y is divided by its height, which then differs from 0.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    if (inside)
        return 0.0f;
    const Vector3f point(p.x, p.y, 0.0f);
    float least = -1.0f;
    for (int i = 0; i < 4; ++i) {
        const Vector3f a(quad[i].x, quad[i].y, 0.0f);
        const Vector3f b(quad[(i + 1) % 4].x, quad[(i + 1) % 4].y, 0.0f);
        const float distance = DistancePointToSegment(point, a, b);
        if (least == -1.0f || distance < least)
            least = distance;
    }
    return least;
}

Vector3f PixelOffsetAlongParents(const Transform& transform, const Transform* stop, float scale)
{
    float x = 0.0f, y = 0.0f;
    for (const Transform* parent = transform.GetParent(); parent && parent != stop; parent = parent->GetParent()) {
        const Vector3f& local = parent->GetLocalPosition();
        const float px = local.x * scale;
        const float py = local.y * scale;
        // 0.4999: an exact half rounds down.
        x += std::floor(px + 0.4999f) - px;
        y += std::floor(py + 0.4999f) - py;
    }
    return Vector3f(x / scale, y / scale, 0.0f);
}

bool RectangleContainsScreenPoint(const Vector2f& screenPoint, RectTransform* rectTransform, const Camera* camera)
{
    if (!rectTransform)
        return false;
    const Rectf rect = rectTransform->GetRect();
    const Vector3f local[4] = {Vector3f(rect.x, rect.y, 0.0f), Vector3f(rect.x, rect.y + rect.height, 0.0f),
                               Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f),
                               Vector3f(rect.x + rect.width, rect.y, 0.0f)};
    Vector3f corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = rectTransform->TransformPoint(local[i]);
    if (camera) {
        const Ray ray = camera->ScreenPointToRay(Vector3f(screenPoint.x, screenPoint.y, 0.0f));
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
               IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    return DistancePointToQuad(corners, screenPoint) == 0.0f;
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
{
    CanvasSnap snap;
    if (!element || !canvas || !snap.Prepare(*element, *canvas))
        return point;
    const Vector3f adjusted = snap.Snap(Vector3f(point.x + snap.offset.x, point.y + snap.offset.y, snap.offset.z));
    return Vector2f(adjusted.x, adjusted.y);
}

Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    if (!rectTransform)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Rectf rect = rectTransform->GetRect();
    CanvasSnap snap;
    if (!canvas || !snap.Prepare(*rectTransform, *canvas))
        return rect;
    const float ox = snap.offset.x, oy = snap.offset.y, z = snap.offset.z;
    const Vector3f left = snap.Snap(Vector3f(rect.x + ox, rect.y + rect.height / 2 + oy, z));
    const Vector3f bottom = snap.Snap(Vector3f(rect.x + rect.width / 2 + ox, rect.y + oy, z));
    const Vector3f right = snap.Snap(Vector3f(rect.x + rect.width + ox, rect.y + rect.height / 2 + oy, z));
    const Vector3f top = snap.Snap(Vector3f(rect.x + rect.width / 2 + ox, rect.y + rect.height + oy, z));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
