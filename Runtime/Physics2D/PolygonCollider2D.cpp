#include "Runtime/Physics2D/PolygonCollider2D.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics2D/PolygonDecomposition2D.h"
#include "Runtime/Renderers/Sprites/SpriteOutline.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <algorithm>
#include <vector>

namespace {
void OnPolygonUpdateCollider(Component* component, int, MessageData& data)
{
    const auto* paths = data.GetObject<const SpriteOutlinePaths>();
    if (!paths || paths->empty())
        return;
    auto& polygon = static_cast<PolygonCollider2D&>(*component);
    polygon.GetPaths().SetPath(0, paths->front().data(), paths->front().size());
    polygon.Recreate();
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(PolygonCollider2D)

void PolygonCollider2D::RegisterClass()
{
    RegisterDerivedClass<PolygonCollider2D, Collider2D>("PolygonCollider2D", false);
}

void PolygonCollider2D::InitializeClass()
{
    RegisterRenamedField("PolygonCollider2D", "m_Points", "m_Poly");
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnUpdateCollider2D, &OnPolygonUpdateCollider,
                                kMessageParameterCollider2DUpdate);
}

void PolygonCollider2D::Reset()
{
    Collider2D::Reset();
    m_Points.SetPathCount(0);
}

void PolygonCollider2D::ResetWithScript()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject)
        return;
    if (auto* renderer = static_cast<SpriteRenderer*>(gameObject->FindComponentExactClass(SpriteRenderer::kClassID)))
        if (Sprite* sprite = renderer->ResolveSprite()) {
            GenerateFromSprite(m_Points, *sprite, Vector2f(), 0.25f, 200, true);
            if (m_Points.GetPathCount() > 0)
                return;
        }
    AABB bounds;
    if (GetRendererLocalBounds(bounds)) {
        const float larger = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
        const float size = larger > 0.0f ? larger : 1.0f;
        m_Points.CreatePrimitive(5, Vector2f(size, size), Vector2f(bounds.m_Center.x, bounds.m_Center.y));
        return;
    }
    m_Points.CreatePrimitive(5, Vector2f(1, 1), Vector2f());
}

size_t PolygonCollider2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (size_t k = 0; k < m_Points.GetPathCount(); ++k)
        total += m_Points.GetPath(k).size();
    return total;
}

void PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool recreate)
{
    m_Points.CreatePrimitive(sides, scale, offset);
    if (recreate)
        Recreate();
}

void PolygonCollider2D::CreateShapes(const Rigidbody2D* excluded)
{
    if (!GetGameObjectPtr() || !IsActive())
        return;
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3) {
        SetErrorState(kErrorNoShape);
        return;
    }
    Matrix4x4f matrix;
    b2Body* body = FindBodyAndShapeMatrix(excluded, matrix);
    if (!body)
        return;
    PolygonDecomposition2D decomposition;
    if (!DecomposePolygon2D(m_Points, matrix, m_Offset, decomposition)) {
        SetErrorState(kErrorNoShape);
        return;
    }
    Physics2DShapeDesc desc = MakeShapeDesc(*body);
    desc.deferMassReset = true;
    std::vector<b2Fixture*> fixtures;
    fixtures.reserve(decomposition.pieces.size());
    for (const ConvexPiece2D& piece : decomposition.pieces)
        fixtures.push_back(Box2DBackend::CreatePolygonFixture(*body, piece.vertices, piece.count, desc));
    AdoptFixtures(fixtures, *body, matrix);
    if (decomposition.piecesDropped)
        SetErrorState(kErrorPiecesDropped);
}
