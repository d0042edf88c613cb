#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Scripting/Collision2DScripting.h"
#include "Runtime/Physics2D/Scripting/Physics2DScriptBindings.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DScriptFixture.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <string>

// Scripts read and change gravity and the layer filter through Physics2D and make and tune PhysicsMaterial2D;
// a material that is gone raises NullReferenceException.
namespace {
class Physics2DScriptBindingTest : public Physics2DScriptTest
{
protected:
    std::string Touch(MonoObject* material, const char* member)
    {
        ManagedCall call = Prepare("Touch");
        call.AddObject(material);
        call.AddString(member);
        return Text(call.Invoke(nullptr));
    }
};

TEST_F(Physics2DScriptBindingTest, ScriptsReadAndChangeGravityLayersAndMaterials)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts());

    {
        ReportCapture capture;
        EXPECT_EQ(Text(Prepare("Gravity").Invoke(nullptr)), "(0.00, -9.81) (1.50, -4.00) (1.50, -4.00)");
        EXPECT_TRUE(capture.Contains("Invalid argument: 2D physics refused a gravity"));
    }
    EXPECT_EQ(Box2DBackend::GetGravity(*GetPhysics2DWorld()).y, -4.0f);
    {
        ReportCapture capture;
        EXPECT_EQ(Text(Prepare("Layers").Invoke(nullptr)), "True False False");
        EXPECT_TRUE(capture.Contains("Failed IgnoreLayerCollision : layer numbers must be between 0 and 31"));
    }

    ManagedCall make = Prepare("Material");
    make.AddString("Ice");
    MonoObject* managed = make.Invoke(nullptr);
    ASSERT_NE(managed, nullptr);
    auto* material = static_cast<PhysicsMaterial2D*>(ScriptingObjectGetCachedPtr(managed));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Ice");
    EXPECT_EQ(Touch(managed, "friction"), "0.40");
    EXPECT_EQ(Touch(managed, "bounciness"), "0.00");
    EXPECT_EQ(Touch(managed, "friction=-1"), "0.00");
    EXPECT_EQ(Touch(managed, "bounciness=250000"), "100000.00");
    EXPECT_EQ(Touch(managed, "friction=2.5"), "2.50");
    EXPECT_EQ(material->GetFriction(), 2.5f);

    // A body and its collider driven through their managed members.
    GameObject* crate = CreateGameObjectWithComponents("Crate", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
    ASSERT_NE(crate, nullptr);
    auto* body = static_cast<Rigidbody2D*>(crate->FindComponentExactClass(Rigidbody2D::kClassID));
    auto* box = static_cast<Collider2D*>(crate->FindComponentDerivedFrom(Collider2D::kClassID));
    ASSERT_NE(body->GetBody(), nullptr);
    ASSERT_EQ(box->GetBody(), body->GetBody());
    ManagedCall bodies = Prepare("Bodies");
    bodies.AddObject(ScriptingWrapperFor(body));
    bodies.AddObject(ScriptingWrapperFor(box));
    EXPECT_EQ(Text(bodies.Invoke(nullptr)),
              "(0.00, 2.00) 1.00 True False (0.00, 2.50) (3.00, 0.00) True (0.00, 0.00) True True");
    EXPECT_EQ(body->GetMass(), 4.0f);
    EXPECT_TRUE(box->GetIsTrigger());

    // A collision for the A side describes B, with the normal and relative velocity turned round.
    GameObject* ledge = CreateGameObjectWithComponents("Ledge", "Transform", "BoxCollider2D", nullptr);
    ASSERT_NE(ledge, nullptr);
    auto* ledgeBox = static_cast<Collider2D*>(ledge->FindComponentDerivedFrom(Collider2D::kClassID));
    ContactRecord2D record;
    record.rigidbodyA = body;
    record.colliderA = box;
    record.colliderB = ledgeBox;
    record.pointCount = 1;
    record.manifold.normal = Vector2f(0, -1);
    record.manifold.points[0] = Vector2f(1.5f, 0.25f);
    record.relativeVelocity = Vector2f(0, 3);
    record.receiverIsA = true;
    for (bool fromA : {true, false}) {
        record.receiverIsA = fromA;
        MonoObject* collision = CreateCollision2D(record);
        ASSERT_NE(collision, nullptr);
        ManagedCall describe = Prepare("Describe");
        describe.AddObject(collision);
        describe.AddObject(fromA ? nullptr : ScriptingWrapperFor(body));
        describe.AddObject(ScriptingWrapperFor(fromA ? ledgeBox : box));
        describe.AddObject(ScriptingWrapperFor(fromA ? box : ledgeBox));
        EXPECT_EQ(Text(describe.Invoke(nullptr)),
                  fromA ? "True True 1 (0.00, -3.00) True (1.50, 0.25)(0.00, 1.00)TrueTrue"
                        : "True True 1 (0.00, 3.00) True (1.50, 0.25)(0.00, -1.00)TrueTrue");
    }

    // A ray down onto the ledge fills the record with the wrapper of its collider; one that misses leaves the
    // cleared record.
    ledge->QueryTransform()->SetPosition(Vector3f(10, 0, 0));
    for (float dy : {-1.0f, 1.0f}) {
        ManagedCall ray = Prepare("Ray");
        ray.AddFloat(10.0f);
        ray.AddFloat(5.0f);
        ray.AddFloat(dy);
        ray.AddObject(ScriptingWrapperFor(ledgeBox));
        EXPECT_EQ(Text(ray.Invoke(nullptr)), dy < 0 ? "True True (10.00, 0.50) (0.00, 1.00) 0.45 4.50 (10.00, 0.50)"
                                                    : "False False (0.00, 0.00) (0.00, 0.00) 0.00 0.00 (0.00, 0.00)");
    }

    DestroyObjectWithChecks(material);
    ASSERT_EQ(ScriptingObjectGetCachedPtr(managed), nullptr);
    EXPECT_EQ(Touch(managed, "friction"), "NullReferenceException");
    EXPECT_EQ(Touch(managed, "bounciness=250000"), "NullReferenceException");
}
} // namespace

namespace {
// Scripts set and read the points of edges and the paths of polygons within the limits; refused values change
// nothing.
class Physics2DColliderBindingTest : public Physics2DScriptBindingTest
{
protected:
    std::string Op(const char* method, Object& collider, const char* op)
    {
        ManagedCall call = Prepare(method);
        call.AddObject(ScriptingWrapperFor(&collider));
        call.AddString(op);
        return Text(call.Invoke(nullptr));
    }
};

TEST_F(Physics2DColliderBindingTest, EdgePointsAreSetAndReadWithinTheLimit)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts(false));
    GameObject* strip = CreateGameObjectWithComponents("Strip", "Transform", "EdgeCollider2D", nullptr);
    ASSERT_NE(strip, nullptr);
    auto& edge = *static_cast<EdgeCollider2D*>(strip->FindComponentExactClass(EdgeCollider2D::kClassID));
    EXPECT_EQ(Op("EdgeOp", edge, "reset"), "2 1 1 0");
    for (const char* refused : {"one point", "null"}) {
        ReportCapture capture;
        EXPECT_EQ(Op("EdgeOp", edge, refused), "2 1 1 0") << refused;
        EXPECT_TRUE(capture.Contains("Invalid points assigned to 2D edge collider.")) << refused;
    }
    EXPECT_EQ(Op("EdgeOp", edge, "three points"), "3 2 2 0");
    EXPECT_EQ(Op("EdgeOp", edge, "points"), "[(0.00, 0.00)(1.00, 0.00)(2.00, 1.00)]");
    EXPECT_EQ(Op("EdgeOp", edge, "too many"),
              "ArgumentException: 16385 points are more than the 16384 a 2D collider takes at once.");
    EXPECT_EQ(Op("EdgeOp", edge, "counts"), "3 2 2 0");
}

TEST_F(Physics2DColliderBindingTest, PolygonPathsAreSetAndReadWithinTheLimits)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartScripts(false));
    GameObject* outline = CreateGameObjectWithComponents("Outline", "Transform", "PolygonCollider2D", nullptr);
    ASSERT_NE(outline, nullptr);
    auto& polygon = *static_cast<PolygonCollider2D*>(outline->FindComponentExactClass(PolygonCollider2D::kClassID));
    const std::string ell = Op("PolygonOp", polygon, "set points");
    ASSERT_GE(polygon.GetShapeCount(), 2);
    EXPECT_EQ(ell, "1 6 " + std::to_string(polygon.GetShapeCount()) + " 0");
    EXPECT_EQ(Op("PolygonOp", polygon, "points"),
              "[(0.00, 0.00)(2.00, 0.00)(2.00, 1.00)(1.00, 1.00)(1.00, 2.00)(0.00, 2.00)]");
    EXPECT_EQ(Op("PolygonOp", polygon, "path 0"), Op("PolygonOp", polygon, "points"));
    EXPECT_EQ(Op("PolygonOp", polygon, "path 1"), "ArgumentException: Path 1 does not exist.");
    EXPECT_EQ(Op("PolygonOp", polygon, "path -1"),
              "ArgumentException: Path -1 does not exist; negative path index is invalid.");
    EXPECT_EQ(Op("PolygonOp", polygon, "set path -1"),
              "ArgumentException: Path -1 does not exist; negative path index is invalid.");

    // A path index past the list is only logged, and the fixtures are rebuilt all the same: the square set
    // natively without a rebuild takes the L's place.
    const Vector2f square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    polygon.GetPaths().SetPoints(square, 4);
    {
        ReportCapture capture;
        EXPECT_EQ(Op("PolygonOp", polygon, "set path 3"), "1 4 1 0");
        EXPECT_TRUE(capture.Contains("Failed setting path. Index is out of bounds."));
    }

    struct Refused
    {
        const char* op;
        const char* logged;
        const char* raised;
    } refusals[] = {
        {"two sides", "Cannot create a 2D polygon primitive collider with less than two sides.", nullptr},
        {"flat scale", "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.",
         nullptr},
        {"1025 sides", nullptr,
         "ArgumentException: 1025 sides are more than the 1024 a 2D polygon primitive collider takes."},
        {"path count 1025", nullptr,
         "ArgumentException: 1025 paths are more than the 1024 a 2D polygon collider takes."},
        {"too many points", nullptr,
         "ArgumentException: 16385 points are more than the 16384 a 2D collider takes at once."},
    };
    for (const Refused& r : refusals) {
        SCOPED_TRACE(r.op);
        ReportCapture capture;
        const std::string seen = Op("PolygonOp", polygon, r.op);
        EXPECT_EQ(seen, r.raised ? r.raised : "1 4 1 0");
        if (r.logged) {
            EXPECT_TRUE(capture.Contains(r.logged)) << capture.Finish();
        }
        EXPECT_EQ(Op("PolygonOp", polygon, "points"), "[(0.00, 0.00)(1.00, 0.00)(1.00, 1.00)(0.00, 1.00)]");
    }

    EXPECT_EQ(Op("PolygonOp", polygon, "triangle"), "1 3 1 0");
    const Polygon2D::Path& triangle = polygon.GetPaths().GetPath(0);
    ASSERT_EQ(triangle.size(), 3u);
    EXPECT_NEAR(triangle[1].x, 0.8660254f, 1e-6f);
    EXPECT_NEAR(triangle[1].y, -0.5f, 1e-6f);
    EXPECT_EQ(Op("PolygonOp", polygon, "path count 2"), "2 3 1 0");
    EXPECT_EQ(Op("PolygonOp", polygon, "set path 1"), "2 7 2 0");
    // The whole collider stays within the limit: 3 + 16382 points are refused.
    EXPECT_EQ(Op("PolygonOp", polygon, "too many in all"),
              "ArgumentException: 16385 points in all paths are more than the 16384 a 2D polygon collider takes.");
    EXPECT_EQ(Op("PolygonOp", polygon, "counts"), "2 7 2 0");
    // Six points on an ellipse are one convex piece.
    EXPECT_EQ(Op("PolygonOp", polygon, "hexagon"), "1 6 1 0");
    EXPECT_EQ(Op("PolygonOp", polygon, "path count 0"), "0 0 0 1");
    EXPECT_EQ(Op("PolygonOp", polygon, "points"), "[]");
}
} // namespace
