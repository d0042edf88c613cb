#include "Runtime/Physics2D/EdgeCollider2D.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Renderers/Sprites/SpriteOutline.h"

#include <vector>

namespace {
constexpr size_t kStackPoints = 247;

void OnEdgeUpdateCollider(Component* component, int, MessageData& data)
{
    const auto* paths = data.GetObject<const SpriteOutlinePaths>();
    auto& edge = static_cast<EdgeCollider2D&>(*component);
    if (paths && !paths->empty())
        edge.SetPoints(paths->front().data(), paths->front().size());
    else
        edge.SetPoints(nullptr, 0);
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(EdgeCollider2D)

EdgeCollider2D::EdgeCollider2D(int label, ObjectCreationMode mode) : Collider2D(label, mode), m_Points(kMemDynamicArray)
{
}

void EdgeCollider2D::RegisterClass()
{
    RegisterDerivedClass<EdgeCollider2D, Collider2D>("EdgeCollider2D", false);
}

void EdgeCollider2D::InitializeClass()
{
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnUpdateCollider2D, &OnEdgeUpdateCollider,
                                kMessageParameterCollider2DUpdate);
}

void EdgeCollider2D::Reset()
{
    Collider2D::Reset();
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::ResetWithScript()
{
    AABB bounds;
    if (!GetRendererLocalBounds(bounds))
        return;
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    if (e.x < 0.00005025f) {
        m_Points.clear();
        m_Points.push_back(Vector2f(-0.5f, 0.0f));
        m_Points.push_back(Vector2f(0.5f, 0.0f));
        return;
    }
    const Vector2f line[2] = {Vector2f(c.x - e.x, c.y), Vector2f(c.x + e.x, c.y)};
    SetPoints(line, 2);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    if (count < 2 || !points)
        return false;
    // The points may be this collider's own.
    dynamic_array<Vector2f> copy(kMemDynamicArray);
    copy.assign(points, points + count);
    m_Points.swap(copy);
    Recreate(true, nullptr);
    return true;
}

void EdgeCollider2D::CreateShapes(const Rigidbody2D* excluded)
{
    if (!GetGameObjectPtr() || !IsActive())
        return;
    if (m_Points.size() < 2 || m_Points.size() > kMaxPoints) {
        SetErrorState(kErrorNoShape);
        return;
    }
    Matrix4x4f matrix;
    b2Body* body = FindBodyAndShapeMatrix(excluded, matrix);
    if (!body)
        return;
    Vector2f stackPoints[kStackPoints];
    std::vector<Vector2f> heapPoints;
    Vector2f* kept = stackPoints;
    if (m_Points.size() > kStackPoints) {
        heapPoints.resize(m_Points.size());
        kept = heapPoints.data();
    }
    size_t keptCount = 0;
    for (const Vector2f& point : m_Points) {
        const Vector2f mapped = MapColliderPoint(matrix, point + m_Offset);
        // A point the library cannot take leaves the strip without a shape, as a strip without points would.
        if (!std::isfinite(mapped.x) || !std::isfinite(mapped.y) || !IsWithinPhysics2DReach(mapped)) {
            SetErrorState(kErrorNoShape);
            return;
        }
        if (keptCount > 0) {
            const Vector2f d = mapped - kept[keptCount - 1];
            if (!(Dot(d, d) > kWeldDistanceSquared))
                continue;
        }
        kept[keptCount++] = mapped;
    }
    if (keptCount < 2) {
        SetErrorState(kErrorNoShape);
        return;
    }
    Physics2DShapeDesc desc = MakeShapeDesc(*body);
    desc.deferMassReset = true;
    std::vector<b2Fixture*> fixtures;
    fixtures.reserve(keptCount - 1);
    for (size_t i = 0; i + 1 < keptCount; ++i)
        fixtures.push_back(Box2DBackend::CreateEdgeFixture(*body, kept[i], kept[i + 1], desc));
    AdoptFixtures(fixtures, *body, matrix);
}
