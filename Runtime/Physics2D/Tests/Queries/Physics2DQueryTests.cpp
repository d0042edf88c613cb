#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"

#include <cmath>

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();

class Physics2DQueryTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        settings = &LoadSettings();
    }

    GameObject& Box(const char* name, const Vector3f& position, const Vector2f& size = Vector2f(1, 1))
    {
        GameObject& object = MakeObject(name, position, "BoxCollider2D");
        if (!(size == Vector2f(1, 1)))
            Find<BoxCollider2D>(object)->SetSize(size);
        return object;
    }
    static Collider2D* ColliderOf(GameObject& object) { return Find<Collider2D>(object); }
    static Physics2DManager& Physics() { return *GetPhysics2DManager(); }

    dynamic_array<RaycastHit2D> RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance,
                                           float minDepth = -kInf, float maxDepth = kInf)
    {
        dynamic_array<RaycastHit2D> hits;
        Physics().RaycastAll(origin, direction, distance, ~0u, minDepth, maxDepth, hits);
        return hits;
    }

    Physics2DSettings* settings = nullptr;
};

TEST_F(Physics2DQueryTest, RaysReportEachColliderOnceInFractionOrderAndStartInsideOnlyWhenAsked)
{
    GameObject& inside = Box("Inside", Vector3f(0, 0, 0));
    GameObject& far = Box("Far", Vector3f(6, 0, 0));
    GameObject& near = Box("Near", Vector3f(3, 0, 0));

    settings->SetQueriesStartInColliders(true);
    dynamic_array<RaycastHit2D> hits = RaycastAll(Vector2f(0, 0), Vector2f(2, 0), 10.0f);
    ASSERT_EQ(hits.size(), 3u) << "the box holding the start counts once although the ray also leaves it";
    EXPECT_EQ(hits[0].collider, ColliderOf(inside));
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].normal, Vector2f(-1, 0)) << "opposite to the ray";
    EXPECT_EQ(hits[1].collider, ColliderOf(near));
    EXPECT_NEAR(hits[1].fraction, 0.25f, 1e-5f);
    EXPECT_NEAR(hits[1].distance, 2.5f, 1e-5f);
    EXPECT_EQ(hits[1].normal, Vector2f(-1, 0));
    EXPECT_EQ(hits[2].collider, ColliderOf(far));

    settings->SetQueriesStartInColliders(false);
    hits = RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, ColliderOf(near));

    // The buffer form keeps the first n; n = 0 writes nothing.
    RaycastHit2D one[2];
    EXPECT_EQ(Physics().Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, ~0u, -kInf, kInf, one, 1), 1);
    EXPECT_EQ(one[0].collider, ColliderOf(near));
    EXPECT_EQ(Physics().Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, ~0u, -kInf, kInf, one, 0), 0);

    // An infinite distance casts 100000 units and scales the fractions back to distances.
    hits = RaycastAll(Vector2f(0, 0), Vector2f(1, 0), kInf);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].fraction, 2.5f, 1e-3f);
    EXPECT_NEAR(hits[1].fraction, 5.5f, 1e-3f);
}

TEST_F(Physics2DQueryTest, AColliderOfTwoFixturesIsReportedOnceWithTheNearerHit)
{
    GameObject& object = Box("Two", Vector3f(3, 0, 0));
    Collider2D& two = *ColliderOf(object);
    // A second shape of the same collider farther along the ray (as a compound collider makes).
    Physics2DShapeDesc desc;
    desc.userData = &two;
    b2Fixture* second = Box2DBackend::CreateBoxFixture(*two.GetBody(), Vector2f(1, 1), Vector2f(6, 0), desc);
    ASSERT_NE(second, nullptr);
    for (const Vector2f& direction : {Vector2f(1, 0), Vector2f(-1, 0)}) {
        const Vector2f origin = direction.x > 0 ? Vector2f(0, 0) : Vector2f(9, 0);
        dynamic_array<RaycastHit2D> hits = RaycastAll(origin, direction, 10.0f);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].collider, &two);
        EXPECT_NEAR(hits[0].fraction, 0.25f, 1e-5f) << "the nearer shape whichever the library reports first";
    }
    Box2DBackend::DestroyFixture(*two.GetBody(), second);
}

TEST_F(Physics2DQueryTest, LineCastsWithoutLengthReportOnlyCollidersHoldingThePoint)
{
    GameObject& under = Box("Under", Vector3f(0, 0, 0));
    Box("Aside", Vector3f(0.7f, 0, 0));
    dynamic_array<RaycastHit2D> hits;
    EXPECT_EQ(Physics().LinecastAll(Vector2f(0.1f, 0), Vector2f(0.1f, 0), ~0u, -kInf, kInf, hits), 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, ColliderOf(under));
    EXPECT_EQ(hits[0].normal, Vector2f(0, 0));
    settings->SetQueriesStartInColliders(false);
    hits.clear();
    EXPECT_EQ(Physics().LinecastAll(Vector2f(0.1f, 0), Vector2f(0.1f, 0), ~0u, -kInf, kInf, hits), 0);
    EXPECT_EQ(Physics().LinecastAll(Vector2f(0.1f, 0), Vector2f(0.1f, 0), ~0u, -kInf, kInf, hits, true), 1)
        << "the override counts without the setting";
}

TEST_F(Physics2DQueryTest, FiltersSkipTriggersLayersAndDepthsOutsideTheRange)
{
    settings->SetQueriesStartInColliders(false);
    GameObject& trigger = Box("Trigger", Vector3f(2, 0, 0));
    Find<Collider2D>(trigger)->SetIsTrigger(true);
    GameObject& deep = Box("Deep", Vector3f(4, 0, 5));
    GameObject& layered = Box("Layered", Vector3f(6, 0, 0));
    layered.SetLayer(3);

    struct Case
    {
        const char* what;
        bool hitTriggers;
        uint32_t mask;
        float minDepth, maxDepth;
        std::vector<GameObject*> expected;
    };
    const Case cases[] = {
        {"all", true, ~0u, -kInf, kInf, {&trigger, &deep, &layered}},
        {"triggers off", false, ~0u, -kInf, kInf, {&deep, &layered}},
        {"depths [0, 4]", true, ~0u, 0.0f, 4.0f, {&trigger, &layered}},
        {"depths [0, inf]", true, ~0u, 0.0f, kInf, {&trigger, &deep, &layered}},
        {"reversed [4, 0] is swapped", true, ~0u, 4.0f, 0.0f, {&trigger, &layered}},
        {"reversed [inf, 5]", true, ~0u, kInf, 5.0f, {&deep}},
        {"layer 3 only", true, 1u << 3, -kInf, kInf, {&layered}},
        {"NaN depth finds nothing", true, ~0u, kNaN, kInf, {}},
    };
    for (const Case& c : cases) {
        settings->SetQueriesHitTriggers(c.hitTriggers);
        dynamic_array<RaycastHit2D> hits;
        Physics().RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10.0f, c.mask, c.minDepth, c.maxDepth, hits);
        ASSERT_EQ(hits.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_EQ(hits[i].collider, ColliderOf(*c.expected[i])) << c.what << " #" << i;
        dynamic_array<Collider2D*> overlaps;
        Physics().OverlapAreaAll(Vector2f(-1, -1), Vector2f(10, 1), c.mask, c.minDepth, c.maxDepth, overlaps);
        EXPECT_EQ(overlaps.size(), c.expected.size()) << c.what << " (area)";
    }
}

TEST_F(Physics2DQueryTest, ShapeCastsReportTheShapeAtImpactAndSkipWhatTheyStartIn)
{
    GameObject& wall = Box("Wall", Vector3f(5, 0, 0));
    dynamic_array<RaycastHit2D> hits;
    ASSERT_EQ(Physics().CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10.0f, ~0u, -kInf, kInf, hits), 1);
    EXPECT_EQ(hits[0].collider, ColliderOf(wall));
    EXPECT_NEAR(hits[0].centroid.x, 4.0f, 0.02f) << "the circle touches the wall's face at x 4.5";
    EXPECT_NEAR(hits[0].point.x, 4.5f, 0.02f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f) << "from the wall towards the circle";
    EXPECT_NEAR(hits[0].fraction, 0.4f, 0.002f);
    EXPECT_NEAR(hits[0].distance, hits[0].centroid.x, 1e-5f);

    hits.clear();
    ASSERT_EQ(
        Physics().BoxCastAll(Vector2f(5, 3), Vector2f(1, 1), 0.0f, Vector2f(0, -1), 10.0f, ~0u, -kInf, kInf, hits), 1);
    EXPECT_NEAR(hits[0].centroid.y, 1.0f, 0.03f);
    EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-4f);

    hits.clear();
    EXPECT_EQ(Physics().CircleCastAll(Vector2f(0, 0), 0.00005f, Vector2f(1, 0), 10.0f, ~0u, -kInf, kInf, hits), 0)
        << "too small a radius";
    EXPECT_EQ(Physics().BoxCastAll(Vector2f(0, 0), Vector2f(1, 0.00005f), 0.0f, Vector2f(1, 0), 10.0f, ~0u, -kInf, kInf,
                                   hits),
              0);

    // Touching the wall at the start (its left face at x 4.5) and moving away along y.
    settings->SetQueriesStartInColliders(false);
    EXPECT_EQ(
        Physics().BoxCastAll(Vector2f(4.0f, 0), Vector2f(1, 1), 0.0f, Vector2f(0, 1), 5.0f, ~0u, -kInf, kInf, hits), 0);
    settings->SetQueriesStartInColliders(true);
    EXPECT_EQ(
        Physics().BoxCastAll(Vector2f(4.0f, 0), Vector2f(1, 1), 0.0f, Vector2f(0, 1), 5.0f, ~0u, -kInf, kInf, hits), 1);
    EXPECT_EQ(hits[0].fraction, 0.0f);
}

TEST_F(Physics2DQueryTest, OverlapsSortByDepthAndTreatDegenerateShapesSafely)
{
    GameObject& high = Box("High", Vector3f(0, 0, 1));
    GameObject& low = Box("Low", Vector3f(0, 0, -1));
    Box("Away", Vector3f(5, 0, 0));
    dynamic_array<Collider2D*> found;
    ASSERT_EQ(Physics().OverlapPointAll(Vector2f(0.2f, 0), ~0u, -kInf, kInf, found), 2);
    EXPECT_EQ(found[0], ColliderOf(low));
    EXPECT_EQ(found[1], ColliderOf(high));
    EXPECT_EQ(Physics().OverlapPoint(Vector2f(0.2f, 0), ~0u, 0.0f, kInf), ColliderOf(high));
    EXPECT_EQ(Physics().OverlapPoint(Vector2f(2.0f, 0), ~0u, -kInf, kInf), nullptr);

    // A tiny circle is a point: just outside the boxes it finds nothing, where a circle of 0.1 reaches them.
    EXPECT_EQ(Physics().OverlapCircle(Vector2f(0.505f, 0), 0.000005f, ~0u, -kInf, kInf), nullptr);
    EXPECT_EQ(Physics().OverlapCircle(Vector2f(0.5f + 0.02f, 0), 0.1f, ~0u, -kInf, kInf), ColliderOf(low));
    EXPECT_EQ(Physics().OverlapCircle(Vector2f(0.2f, 0), 0.000005f, ~0u, -kInf, kInf), ColliderOf(low));

    found.clear();
    EXPECT_EQ(Physics().OverlapAreaAll(Vector2f(6, 1), Vector2f(-1, -1), ~0u, -kInf, kInf, found), 3)
        << "corners in any order";
    EXPECT_EQ(Physics().OverlapArea(Vector2f(kNaN, 0), Vector2f(1, 1), ~0u, -kInf, kInf), nullptr);
    EXPECT_EQ(Physics().OverlapArea(Vector2f(-kInf, 0), Vector2f(1, 1), ~0u, -kInf, kInf), nullptr);
    EXPECT_EQ(Physics().OverlapCircle(Vector2f(0, 0), kNaN, ~0u, -kInf, kInf), nullptr);
}

TEST_F(Physics2DQueryTest, ThreeDRaysPickTheLowestDepthFirstAndAnswerTheBodysObject)
{
    GameObject& front = Box("Front", Vector3f(0, 0, 0));
    GameObject& back = Box("Back", Vector3f(0, 0, 3));
    dynamic_array<RaycastHit2D> hits;
    const Ray forward(Vector3f(0.1f, 0.1f, -10.0f), Vector3f(0, 0, 1));
    ASSERT_EQ(Physics().GetRayIntersectionAll(forward, 20.0f, ~0u, hits), 2);
    EXPECT_EQ(hits[0].collider, ColliderOf(front));
    EXPECT_NEAR(hits[0].fraction, 0.5f, 1e-6f);
    EXPECT_NEAR(hits[0].distance, 10.0f, 1e-5f);
    EXPECT_EQ(hits[1].collider, ColliderOf(back));
    hits.clear();
    ASSERT_EQ(Physics().GetRayIntersectionAll(Ray(Vector3f(0.1f, 0.1f, 10.0f), Vector3f(0, 0, -1)), 20.0f, ~0u, hits),
              2);
    EXPECT_EQ(hits[0].collider, ColliderOf(back)) << "travelling towards -z the highest comes first";

    Physics2DModuleInterface& physics = *GetPhysics2DModuleInterface();
    RaycastHit2D hit;
    EXPECT_FALSE(physics.GetRayIntersection(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), 20.0f, ~0u, hit))
        << "parallel to the plane";
    EXPECT_FALSE(physics.GetRayIntersection(forward, 5.0f, ~0u, hit)) << "short of every plane";
    EXPECT_FALSE(physics.GetRayIntersection(forward, kNaN, ~0u, hit));
    EXPECT_FALSE(physics.GetRayIntersection(forward, 0.0f, ~0u, hit));
    ASSERT_TRUE(physics.GetRayIntersection(forward, kInf, ~0u, hit));
    EXPECT_NEAR(hit.fraction, 10.0f, 1e-4f) << "an infinite ray's fraction is its distance";
    EXPECT_EQ(physics.GetHitGameObject(hit), &front);

    GameObject& parent = MakeObject("Parent", Vector3f(0, 0, 0), "Rigidbody2D");
    TransformOf(front).SetParent(&TransformOf(parent));
    EXPECT_EQ(physics.GetHitGameObject(hit), &parent) << "the attached body's object";
    EXPECT_EQ(physics.GetHitGameObject(RaycastHit2D()), nullptr);
}

TEST_F(Physics2DQueryTest, ParticleCastsStopAtTheLastIndexAndTheCapacity)
{
    GameObject& wall = Box("Wall", Vector3f(5, 0, 0), Vector2f(1, 10));
    dynamic_array<ParticleCollisionQuery2D> queries;
    for (uint32_t i = 0; i < 4; ++i)
        queries.push_back(ParticleCollisionQuery2D{i, Vector3f(0, float(i), 0), Vector3f(10, float(i), 7), 0.25f});
    queries[1].end = Vector3f(0, 1, 0); // never reaches the wall
    ParticleCollisionHit2D results[4];
    EXPECT_EQ(Physics().CollideParticles(queries, results, 4, ~0u, 2), 2) << "particle 3 lies past the last index";
    EXPECT_EQ(results[0].particleIndex, 0u);
    EXPECT_EQ(results[1].particleIndex, 2u);
    EXPECT_NEAR(results[0].point.x, 4.5f - GetPhysics2DRuntimeSettings().polygonRadius, 0.02f)
        << "moved out of the wall along its normal by the skin radius";
    EXPECT_EQ(results[0].point.z, 7.0f);
    EXPECT_NEAR(results[0].normal.x, -1.0f, 1e-4f);
    EXPECT_EQ(results[0].colliderInstanceID, ColliderOf(wall)->GetInstanceID());
    EXPECT_EQ(results[0].bodyInstanceID, ColliderOf(wall)->GetInstanceID());

    ParticleCollisionHit2D guarded[3];
    guarded[1].particleIndex = 99;
    EXPECT_EQ(Physics().CollideParticles(queries, guarded, 1, ~0u, 3), 1);
    EXPECT_EQ(guarded[1].particleIndex, 99u) << "nothing past the capacity";
}

// Queries with NaN, infinities and huge numbers find nothing or stay bounded, and never reach the library.
TEST_F(Physics2DQueryTest, OutlandishArgumentsFindNothingWithoutFaults)
{
    Box("Box", Vector3f(0, 0, 0));
    const float odd[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f};
    dynamic_array<RaycastHit2D> hits;
    dynamic_array<Collider2D*> found;
    for (float a : odd)
        for (float b : odd) {
            Physics().LinecastAll(Vector2f(a, 0), Vector2f(b, 0), ~0u, -kInf, kInf, hits);
            Physics().RaycastAll(Vector2f(a, 0), Vector2f(1, b), b, ~0u, -kInf, kInf, hits);
            Physics().CircleCastAll(Vector2f(0, a), b, Vector2f(1, 0), a, ~0u, -kInf, kInf, hits);
            Physics().BoxCastAll(Vector2f(0, a), Vector2f(b, 1), a, Vector2f(1, 1), b, ~0u, -kInf, kInf, hits);
            Physics().GetRayIntersectionAll(Ray(Vector3f(a, 0, -1), Vector3f(0, b, 1)), a, ~0u, hits);
            Physics().OverlapCircleAll(Vector2f(a, 0), b, ~0u, -kInf, kInf, found);
            Physics().OverlapAreaAll(Vector2f(a, -1), Vector2f(b, 1), ~0u, -kInf, kInf, found);
        }
    for (const RaycastHit2D& hit : hits)
        EXPECT_TRUE(std::isfinite(hit.fraction) && std::isfinite(hit.point.x) && std::isfinite(hit.normal.y));
}
} // namespace
