#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"

#include <cmath>

namespace {
class Collider2DTest : public Physics2DRendererSceneTest
{
protected:
    static BoxCollider2D& BoxOf(GameObject& gameObject) { return *Find<BoxCollider2D>(gameObject); }
    static CircleCollider2D& CircleOf(GameObject& gameObject) { return *Find<CircleCollider2D>(gameObject); }
    // World-space x extent of a polygon fixture on the body of its collider.
    static float PolygonWidth(const Collider2D& collider)
    {
        const b2Fixture& fixture = *collider.GetFixtures()[0];
        float low = 1e30f, high = -1e30f;
        for (int i = 0; i < Box2DBackend::GetPolygonVertexCount(fixture); ++i) {
            low = std::min(low, Box2DBackend::GetPolygonVertex(fixture, i).x);
            high = std::max(high, Box2DBackend::GetPolygonVertex(fixture, i).x);
        }
        return high - low;
    }
};

TEST_F(Collider2DTest, AColliderSitsOnTheGroundUntilABodyAboveItAppears)
{
    GameObject& parent = MakeObject("Parent", Vector3f(1, 1, 0));
    GameObject& child = MakeObject("Child", Vector3f(3, 1, 0), "BoxCollider2D");
    TransformOf(child).SetParent(&TransformOf(parent));
    BoxCollider2D& box = BoxOf(child);
    ASSERT_EQ(box.GetShapeCount(), 1);
    EXPECT_EQ(box.GetBody(), GetPhysics2DGroundBody());
    EXPECT_EQ(box.GetAttachedRigidbody(true), nullptr);
    EXPECT_EQ(Box2DBackend::GetFixtureUserData(*box.GetFixtures()[0]), &box);
    // On the ground body the shape is in world space: the box spans x 2.5 to 3.5.
    EXPECT_NEAR(Box2DBackend::GetPolygonVertex(*box.GetFixtures()[0], 0).x, 3.5f, 1e-5f);

    auto* body = static_cast<Rigidbody2D*>(AddComponentByName(parent, "Rigidbody2D"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(box.GetBody(), body->GetBody());
    EXPECT_EQ(box.GetAttachedRigidbody(false), body);
    EXPECT_EQ(body->GetAttachedColliders().size(), 1u);
    EXPECT_FALSE(Box2DBackend::HasFixtures(*GetPhysics2DGroundBody()));
    // In body space the box sits 2 to the right of the body.
    EXPECT_NEAR(Box2DBackend::GetPolygonVertex(*box.GetFixtures()[0], 0).x, 2.5f, 1e-5f);

    // Destroying the body while the object stays active sends the fixtures back to the ground.
    DestroyObjectWithChecks(body);
    ASSERT_EQ(box.GetShapeCount(), 1);
    EXPECT_EQ(box.GetBody(), GetPhysics2DGroundBody());
}

TEST_F(Collider2DTest, AutoMassTakesTheDensitiesAndDensityNeedsSuchABody)
{
    GameObject& crate = MakeObject("Crate", Vector3f(), "Rigidbody2D", "BoxCollider2D");
    Rigidbody2D& body = *Find<Rigidbody2D>(crate);
    BoxCollider2D& box = BoxOf(crate);
    box.SetSize(Vector2f(2, 1));
    {
        ReportCapture capture;
        box.SetDensity(3);
        EXPECT_TRUE(capture.Contains(
            "Density cannot be set on the collider unless it is attached to a rigid-body that is using auto-mass."));
    }
    EXPECT_EQ(box.GetDensity(), 1.0f);
    body.SetUseAutoMass(true);
    EXPECT_NEAR(body.GetMass(), 2.0f, 1e-3f);

    // A trigger beside it weighs nothing.
    auto* trigger = static_cast<CircleCollider2D*>(AddComponentByName(crate, "CircleCollider2D"));
    ASSERT_NE(trigger, nullptr);
    trigger->SetIsTrigger(true);
    trigger->SetRadius(3);
    EXPECT_NEAR(body.GetMass(), 2.0f, 1e-3f);

    box.SetDensity(2);
    EXPECT_NEAR(body.GetMass(), 4.0f, 1e-3f);
    box.SetDensity(-5);
    EXPECT_EQ(box.GetDensity(), 0.0f);
    // Nothing weighs: the sum counts as 1.
    EXPECT_EQ(body.GetMass(), 1.0f);
}

TEST_F(Collider2DTest, ShapesFollowSizeRadiusAndScale)
{
    GameObject& flat = MakeObject("Flat", Vector3f(), "BoxCollider2D");
    BoxCollider2D& box = BoxOf(flat);
    box.SetSize(Vector2f(0, 1));
    EXPECT_EQ(box.GetSize(), Vector2f(0.0001f, 1));
    EXPECT_EQ(box.GetShapeCount(), 0);
    EXPECT_EQ(box.GetErrorState(), Collider2D::kErrorNoShape);
    box.SetSize(Vector2f(2, 1));
    EXPECT_EQ(box.GetShapeCount(), 1);
    EXPECT_EQ(box.GetErrorState(), Collider2D::kErrorNone);
    // A transform scaled to nothing on one axis gives no box either.
    TransformOf(flat).SetLocalScale(Vector3f(1, 0, 1));
    EXPECT_EQ(box.GetShapeCount(), 0);
    EXPECT_EQ(box.GetErrorState(), Collider2D::kErrorNoShape);
    TransformOf(flat).SetLocalScale(Vector3f(3, 1, 1));
    ASSERT_EQ(box.GetShapeCount(), 1);
    EXPECT_NEAR(PolygonWidth(box), 6.0f, 1e-4f);
    // Beyond a million the library's collision code aborts: such boxes and circles get no fixture.
    box.SetSize(Vector2f(1e7f, 1));
    EXPECT_EQ(box.GetShapeCount(), 0);
    EXPECT_EQ(box.GetErrorState(), Collider2D::kErrorNoShape);
    GameObject& far = MakeObject("Far", Vector3f(), "CircleCollider2D");
    CircleOf(far).SetOffset(Vector2f(0, 2e6f));
    EXPECT_EQ(CircleOf(far).GetShapeCount(), 0);

    struct Case
    {
        Vector3f scale;
        float radius;
    };
    for (const Case& c : {Case{Vector3f(2, 0.5f, 1), 1.0f}, Case{Vector3f(-3, 1, 1), 1.5f}}) {
        GameObject& ball = MakeObject("Ball", Vector3f(), "CircleCollider2D");
        TransformOf(ball).SetLocalScale(c.scale);
        ASSERT_EQ(CircleOf(ball).GetShapeCount(), 1);
        EXPECT_FLOAT_EQ(Box2DBackend::GetShapeRadius(*CircleOf(ball).GetFixtures()[0]), c.radius) << c.scale.x;
    }

    // A radius set while disabled is only stored; enabling builds it.
    GameObject& ball = MakeObject("Ball", Vector3f(), "CircleCollider2D");
    CircleCollider2D& circle = CircleOf(ball);
    circle.SetEnabled(false);
    EXPECT_EQ(circle.GetShapeCount(), 0);
    circle.SetRadius(2);
    EXPECT_EQ(circle.GetShapeCount(), 0);
    circle.SetEnabled(true);
    ASSERT_EQ(circle.GetShapeCount(), 1);
    EXPECT_FLOAT_EQ(Box2DBackend::GetShapeRadius(*circle.GetFixtures()[0]), 2.0f);
}

// Added to a game object that draws a mesh, a box takes the mesh's bounds and a circle their larger half extent;
// without a renderer both keep their defaults.
TEST_F(Collider2DTest, CollidersAddedBesideARendererFitItsBounds)
{
    auto* mesh = Produce<Mesh>();
    mesh->SetBounds(AABB(Vector3f(0.5f, 0.25f, 3.0f), Vector3f(2.0f, 1.0f, 0.5f)));
    GameObject& drawn = MakeObject("Drawn", Vector3f(4, 0, 0), "MeshFilter", "MeshRenderer");
    Find<MeshFilter>(drawn)->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
    ASSERT_NE(AddComponentByName(drawn, "BoxCollider2D"), nullptr);
    ASSERT_NE(AddComponentByName(drawn, "CircleCollider2D"), nullptr);
    EXPECT_EQ(BoxOf(drawn).GetSize(), Vector2f(4, 2));
    EXPECT_EQ(BoxOf(drawn).GetOffset(), Vector2f(0.5f, 0.25f));
    EXPECT_EQ(CircleOf(drawn).GetRadius(), 2.0f);
    EXPECT_EQ(CircleOf(drawn).GetOffset(), Vector2f(0.5f, 0.25f));

    GameObject& bare = MakeObject("Bare", Vector3f(), "BoxCollider2D", "CircleCollider2D");
    EXPECT_EQ(BoxOf(bare).GetSize(), Vector2f(1, 1));
    EXPECT_EQ(CircleOf(bare).GetRadius(), 0.5f);
}

TEST_F(Collider2DTest, MovingAChildRebuildsItsFixturesButMovingTheBodyOnlyTeleports)
{
    GameObject& root = MakeObject("Root", Vector3f(0, 5, 0), "Rigidbody2D", "CircleCollider2D");
    GameObject& arm = MakeObject("Arm", Vector3f(1, 5, 0), "CircleCollider2D");
    TransformOf(arm).SetParent(&TransformOf(root));
    CircleCollider2D& own = CircleOf(root);
    CircleCollider2D& armCircle = CircleOf(arm);
    ASSERT_EQ(armCircle.GetBody(), Find<Rigidbody2D>(root)->GetBody());
    const b2Fixture* ownFixture = own.GetFixtures()[0];
    EXPECT_NEAR(Box2DBackend::GetCircleCenter(*armCircle.GetFixtures()[0]).x, 1.0f, 1e-5f);

    TransformOf(root).SetPosition(Vector3f(4, 5, 0));
    EXPECT_EQ(own.GetFixtures()[0], ownFixture) << "the body's own collider is not rebuilt";
    EXPECT_NEAR(Box2DBackend::GetPosition(*own.GetBody()).x, 4.0f, 1e-5f);
    TransformOf(arm).SetLocalPosition(Vector3f(2, 0, 0));
    EXPECT_NEAR(Box2DBackend::GetCircleCenter(*armCircle.GetFixtures()[0]).x, 2.0f, 1e-5f);
}

// The library's own mass reset would abort: a tiny circle far from the body origin rounds its inertia to nothing.
TEST_F(Collider2DTest, ATinyCircleFarFromItsBodyGivesABodyWithoutInertiaInsteadOfAnAbort)
{
    GameObject& pin = MakeObject("Pin", Vector3f(), "Rigidbody2D", "CircleCollider2D");
    CircleCollider2D& circle = CircleOf(pin);
    circle.SetRadius(0);
    circle.SetOffset(Vector2f(100, 0));
    ASSERT_EQ(circle.GetShapeCount(), 1);
    Rigidbody2D& body = *Find<Rigidbody2D>(pin);
    body.SetUseAutoMass(true);
    EXPECT_GT(body.GetMass(), 0.0f);
    EXPECT_FLOAT_EQ(Box2DBackend::GetFixtureDensity(*circle.GetFixtures()[0]), 1.0f);
    Steps(3);
    EXPECT_TRUE(std::isfinite(TransformOf(pin).GetPosition().y));
    EXPECT_LT(TransformOf(pin).GetPosition().y, 0.0f);
}

bool IsValid(std::initializer_list<Vector2f> points)
{
    return IsValidConvexPolygon2D(points.begin(), static_cast<int>(points.size()));
}

TEST(ConvexPolygon2D, AcceptsWhatTheLibraryTakesAndRejectsTheRest)
{
    EXPECT_TRUE(IsValid({{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_TRUE(IsValid({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}})) << "an inner point leaves the hull";
    EXPECT_FALSE(IsValid({{0, 0}, {1, 0}, {2, 0}})) << "collinear";
    EXPECT_FALSE(IsValid({{0, 0}, {0.001f, 0}, {0, 0.001f}})) << "welded";
    EXPECT_FALSE(IsValid({{0, 0}, {1, 0}})) << "too few";
    Vector2f nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = Vector2f(std::cos(i * 0.69813f), std::sin(i * 0.69813f));
    EXPECT_FALSE(IsValidConvexPolygon2D(nine, 9));
    EXPECT_TRUE(IsValidConvexPolygon2D(nine, 8));
}
// The bounds leave out the polygon skin; a circle's are its own; without fixtures they are the transform's point.
TEST_F(Collider2DTest, BoundsCoverTheFixturesAtTheBodysPose)
{
    GameObject& crate = MakeObject("Crate", Vector3f(3, 4, 2), "Rigidbody2D", "BoxCollider2D");
    Find<BoxCollider2D>(crate)->SetSize(Vector2f(2, 1));
    const AABB box = Find<Collider2D>(crate)->GetBounds();
    EXPECT_NEAR(box.m_Center.x, 3.0f, 1e-5f);
    EXPECT_NEAR(box.m_Center.y, 4.0f, 1e-5f);
    EXPECT_EQ(box.m_Center.z, 2.0f);
    EXPECT_NEAR(box.m_Extent.x, 1.0f, 1e-5f);
    EXPECT_NEAR(box.m_Extent.y, 0.5f, 1e-5f);

    GameObject& ball = MakeObject("Ball", Vector3f(-2, 1, 0), "CircleCollider2D");
    Find<CircleCollider2D>(ball)->SetRadius(0.75f);
    EXPECT_NEAR(Find<Collider2D>(ball)->GetBounds().m_Extent.x, 0.75f, 1e-5f);
    Find<Collider2D>(ball)->SetEnabled(false);
    const AABB none = Find<Collider2D>(ball)->GetBounds();
    EXPECT_EQ(none.m_Center, Vector3f(-2, 1, 0));
    EXPECT_EQ(none.m_Extent, Vector3f());
}
} // namespace
