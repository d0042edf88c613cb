#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Sprites/SpriteOutline.h"

#include <algorithm>
#include <vector>

namespace {
class EdgeCollider2DTest : public Physics2DRendererSceneTest
{
protected:
    EdgeCollider2D& MakeEdge(const std::vector<Vector2f>& points, const Vector3f& position = Vector3f())
    {
        EdgeCollider2D& edge = *Find<EdgeCollider2D>(MakeObject("Edge", position, "EdgeCollider2D"));
        EXPECT_TRUE(edge.SetPoints(points.data(), points.size()));
        return edge;
    }

    // The ends of every segment fixture in order.
    static std::vector<Vector2f> SegmentEnds(const Collider2D& collider)
    {
        std::vector<Vector2f> ends;
        for (const b2Fixture* fixture : collider.GetFixtures()) {
            Vector2f from, to;
            EXPECT_TRUE(Box2DBackend::GetEdgeVertices(*fixture, from, to));
            ends.push_back(from);
            ends.push_back(to);
        }
        return ends;
    }
};

TEST_F(EdgeCollider2DTest, PointsBecomeOneSegmentFixtureEachAfterWelding)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        int segments;
        int errorState;
    } cases[] = {
        {"two points", {{0, 0}, {2, 0}}, 1, Collider2D::kErrorNone},
        {"two equal points", {{1, 1}, {1, 1}}, 0, Collider2D::kErrorNoShape},
        {"second point within 0.007 of the first", {{0, 0}, {0.005f, 0.0f}, {1, 0}}, 1, Collider2D::kErrorNone},
        {"second point just beyond 0.0071", {{0, 0}, {0.0072f, 0.0f}, {1, 0}}, 2, Collider2D::kErrorNone},
        {"closed-looking strip stays open", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 3, Collider2D::kErrorNone},
        {"a point beyond reach", {{0, 0}, {2e6f, 0}}, 0, Collider2D::kErrorNoShape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeCollider2D& edge = MakeEdge(c.points, Vector3f(10, 0, 0));
        EXPECT_EQ(edge.GetShapeCount(), c.segments);
        EXPECT_EQ(edge.GetErrorState(), c.errorState);
        EXPECT_EQ(edge.GetPointCount(), int(c.points.size()));
        EXPECT_EQ(edge.GetEdgeCount(), int(c.points.size()) - 1);
    }
    // On the ground body the segments are in world space and join end to end; the loop's last segment ends where
    // the first begins.
    EdgeCollider2D& loop = MakeEdge({{0, 0}, {1, 0}, {1, 1}, {0, 0}}, Vector3f(10, 0, 0));
    const std::vector<Vector2f> ends = SegmentEnds(loop);
    ASSERT_EQ(ends.size(), 6u);
    EXPECT_EQ(ends[0], Vector2f(10, 0));
    EXPECT_EQ(ends[1], ends[2]);
    EXPECT_EQ(ends[3], ends[4]);
    EXPECT_EQ(ends[5], ends[0]);
}

TEST_F(EdgeCollider2DTest, ResetAndRefusedPointsKeepTheStrip)
{
    EdgeCollider2D& edge = MakeEdge({{0, 0}, {1, 0}, {2, 1}});
    const Vector2f one(5, 5);
    EXPECT_FALSE(edge.SetPoints(&one, 1));
    EXPECT_FALSE(edge.SetPoints(nullptr, 0));
    EXPECT_EQ(edge.GetPointCount(), 3);
    EXPECT_EQ(edge.GetShapeCount(), 2);

    // Its own points may be handed back.
    EXPECT_TRUE(edge.SetPoints(edge.GetPoints().data(), 2));
    EXPECT_EQ(edge.GetShapeCount(), 1);

    edge.Reset();
    ASSERT_EQ(edge.GetPointCount(), 2);
    EXPECT_EQ(edge.GetPoints()[0], Vector2f(-0.5f, 0));
    EXPECT_EQ(edge.GetPoints()[1], Vector2f(0.5f, 0));

    // A transform scaled to nothing welds every point together.
    TransformOf(edge.GetGameObject()).SetLocalScale(Vector3f(0, 0, 1));
    EXPECT_EQ(edge.GetShapeCount(), 0);
    EXPECT_EQ(edge.GetErrorState(), Collider2D::kErrorNoShape);

    // The update message takes the first path; an empty list is refused.
    EdgeCollider2D& updated = MakeEdge({{0, 0}, {1, 0}});
    SpriteOutlinePaths paths{{{0, 0}, {1, 0}, {2, 0}, {3, 1}}, {{9, 9}, {8, 8}}};
    MessageData data(kMessageParameterCollider2DUpdate, reinterpret_cast<intptr_t>(&paths));
    updated.GetGameObject().SendMessage(kOnUpdateCollider2D, data);
    EXPECT_EQ(updated.GetPointCount(), 4);
    EXPECT_EQ(updated.GetShapeCount(), 3);
    SpriteOutlinePaths none;
    MessageData empty(kMessageParameterCollider2DUpdate, reinterpret_cast<intptr_t>(&none));
    updated.GetGameObject().SendMessage(kOnUpdateCollider2D, empty);
    EXPECT_EQ(updated.GetPointCount(), 4);
}

// Each segment collides on both of its sides: a box thrown up at it stops under it, one dropped on it rests on it.
TEST_F(EdgeCollider2DTest, ABoxStopsAtTheEdgeFromBelowAndFromAbove)
{
    MakeEdge({{-3, 2}, {3, 2}});
    struct Case
    {
        const char* name;
        float startY, velocityY, lowest, highest;
    } cases[] = {
        {"thrown up from below", 0.0f, 14.0f, -1e9f, 1.55f},
        {"dropped from above", 4.0f, 0.0f, 2.45f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& crate = MakeObject("Crate", Vector3f(0, c.startY, 0), "Rigidbody2D", "BoxCollider2D");
        Rigidbody2D& body = *Find<Rigidbody2D>(crate);
        body.SetVelocity(Vector2f(0, c.velocityY));
        float low = 1e9f, high = -1e9f;
        for (int i = 0; i < 100; ++i) {
            Steps(1);
            low = std::min(low, body.GetPosition().y);
            high = std::max(high, body.GetPosition().y);
        }
        EXPECT_LE(high, c.highest);
        EXPECT_GE(low, c.lowest);
        DestroyObjectWithChecks(&crate);
    }
}

// The strip is one collider of many fixtures: a ray through several of its segments, and an area over all of them,
// report it once.
TEST_F(EdgeCollider2DTest, QueriesReportTheStripOnce)
{
    EdgeCollider2D& zigzag = MakeEdge({{0, -1}, {1, 1}, {2, -1}, {3, 1}, {4, -1}}, Vector3f(0, 0, 0));
    ASSERT_EQ(zigzag.GetShapeCount(), 4);
    Physics2DManager& manager = *GetPhysics2DManager();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    EXPECT_EQ(manager.RaycastAll(Vector2f(-1, 0), Vector2f(1, 0), 10, ~0u, -kInfinity, kInfinity, hits), 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &zigzag);
    EXPECT_NEAR(hits[0].point.x, 0.5f, 1e-4f);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    EXPECT_EQ(manager.OverlapAreaAll(Vector2f(-1, -2), Vector2f(5, 2), ~0u, -kInfinity, kInfinity, found), 1);
}

TEST_F(EdgeCollider2DTest, AddedBesideARendererTheStripCrossesItsBounds)
{
    auto* mesh = Produce<Mesh>();
    mesh->SetBounds(AABB(Vector3f(0.5f, 0.25f, 0.0f), Vector3f(2.0f, 1.0f, 0.5f)));
    GameObject& drawn = MakeObject("Drawn", Vector3f(), "MeshFilter", "MeshRenderer");
    Find<MeshFilter>(drawn)->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
    auto* edge = static_cast<EdgeCollider2D*>(AddComponentByName(drawn, "EdgeCollider2D"));
    ASSERT_NE(edge, nullptr);
    ASSERT_EQ(edge->GetPointCount(), 2);
    EXPECT_EQ(edge->GetPoints()[0], Vector2f(-1.5f, 0.25f));
    EXPECT_EQ(edge->GetPoints()[1], Vector2f(2.5f, 0.25f));
    EXPECT_EQ(edge->GetShapeCount(), 1);

    // A renderer without width keeps the default strip.
    auto* thin = Produce<Mesh>();
    thin->SetBounds(AABB(Vector3f(3, 3, 0), Vector3f(0, 1, 0)));
    GameObject& line = MakeObject("Line", Vector3f(), "MeshFilter", "MeshRenderer");
    Find<MeshFilter>(line)->SetSharedMesh(PPtr<Mesh>(thin->GetInstanceID()));
    auto* kept = static_cast<EdgeCollider2D*>(AddComponentByName(line, "EdgeCollider2D"));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->GetPointCount(), 2);
    EXPECT_EQ(kept->GetPoints()[0], Vector2f(-0.5f, 0));
}
} // namespace
