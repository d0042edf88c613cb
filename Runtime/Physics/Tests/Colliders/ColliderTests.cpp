#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"

#include <cmath>
#include <limits>

namespace {
PxVec3 BoxExtentsOf(const Collider& collider)
{
    PxBoxGeometry box;
    EXPECT_TRUE(collider.GetShape() && collider.GetShape()->getBoxGeometry(box));
    return box.halfExtents;
}

void ExpectPose(const PxTransform& pose, const Vector3f& position, const Quaternionf& rotation)
{
    EXPECT_NEAR(pose.p.x, position.x, 1e-5f);
    EXPECT_NEAR(pose.p.y, position.y, 1e-5f);
    EXPECT_NEAR(pose.p.z, position.z, 1e-5f);
    // q and -q are the same turn.
    const float dot = pose.q.x * rotation.x + pose.q.y * rotation.y + pose.q.z * rotation.z + pose.q.w * rotation.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}
} // namespace

TEST(PrimitiveColliderSizesTest, ScaleRulesClampDegenerateSizes)
{
    using namespace PrimitiveColliderSizes;
    struct BoxCase
    {
        Vector3f size, scale;
        PxVec3 half;
    };
    const BoxCase boxes[] = {
        {{0, 2, 4}, {1, 1, 1}, {kMinBoxHalfExtent, 1, 2}},
        {{-2, 2, 4}, {1, -3, 0.5f}, {1, 3, 1}},
        {{1, 1, 1}, {0, 0, 0}, {kMinBoxHalfExtent, kMinBoxHalfExtent, kMinBoxHalfExtent}},
        {{std::numeric_limits<float>::quiet_NaN(), 1, 1}, {1, 1, 1}, {kMinBoxHalfExtent, 0.5f, 0.5f}},
    };
    for (const BoxCase& c : boxes) {
        const PxVec3 half = BoxHalfExtents(c.size, c.scale);
        EXPECT_EQ(half.x, c.half.x);
        EXPECT_EQ(half.y, c.half.y);
        EXPECT_EQ(half.z, c.half.z);
    }
    EXPECT_EQ(SphereRadius(0.5f, Vector3f(1, 3, -2)), 1.5f);
    EXPECT_EQ(SphereRadius(0.5f, Vector3f(0, 0, 0)), kMinRadius);
    EXPECT_EQ(SphereRadius(-0.5f, Vector3f(1, 1, 1)), 0.5f);

    // Radius from the larger scale across the axis, height from the one along it; a capsule shorter than its
    // diameter keeps the least length.
    const PxVec3 squat = CapsuleExtents(0.5f, 1.0f, 1, Vector3f(2, 1, 1));
    EXPECT_EQ(squat.x, 1.0f);
    EXPECT_EQ(squat.y, kMinRadius);
    const PxVec3 tall = CapsuleExtents(0.5f, 4.0f, 2, Vector3f(1, 3, 2));
    EXPECT_EQ(tall.x, 1.5f);
    EXPECT_EQ(tall.y, 5.0f);
    // Outside 0-2 the direction is X: no scale component past the three is read.
    const PxVec3 odd = CapsuleExtents(0.5f, 4.0f, 7, Vector3f(2, 1, 1));
    const PxVec3 x = CapsuleExtents(0.5f, 4.0f, 0, Vector3f(2, 1, 1));
    EXPECT_EQ(odd.x, x.x);
    EXPECT_EQ(odd.y, x.y);

    const Quaternionf turnY = CapsuleDirectionRotation(2);
    EXPECT_NEAR(turnY.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(turnY.w, std::sqrt(0.5f), 1e-6f);
    const Quaternionf turnZ = CapsuleDirectionRotation(1);
    EXPECT_NEAR(turnZ.z, -std::sqrt(0.5f), 1e-6f);
    for (int direction : {0, 3, -1})
        EXPECT_EQ(CapsuleDirectionRotation(direction), Quaternionf::Identity()) << direction;
}

class ColliderTest : public PhysicsSceneTest
{
};

TEST_F(ColliderTest, ShapesTakeTheirSizesFromFieldsAndScale)
{
    GameObject& box = MakeObject("Box", Vector3f(0, 0, 0), "BoxCollider");
    Find<BoxCollider>(box)->SetSize(Vector3f(0, 2, 4));
    const PxVec3 half = BoxExtentsOf(*Find<BoxCollider>(box));
    EXPECT_EQ(half.x, PrimitiveColliderSizes::kMinBoxHalfExtent);
    EXPECT_EQ(half.y, 1.0f);
    EXPECT_EQ(half.z, 2.0f);

    GameObject& ball = MakeObject("Ball", Vector3f(0, 0, 0), "SphereCollider");
    TransformOf(ball).SetLocalScale(Vector3f(1, 3, -2));
    PxSphereGeometry sphere;
    ASSERT_TRUE(Find<SphereCollider>(ball)->GetShape()->getSphereGeometry(sphere));
    EXPECT_EQ(sphere.radius, 1.5f);

    // A capsule on a body, turned onto Z: its shape pose turns +90 degrees about Y.
    GameObject& pill = MakeObject("Pill", Vector3f(0, 5, 0), "Rigidbody", "CapsuleCollider");
    auto* capsule = Find<CapsuleCollider>(pill);
    capsule->SetDirection(2);
    ExpectPose(capsule->GetShape()->getLocalPose(), Vector3f(0, 0, 0), PrimitiveColliderSizes::CapsuleDirectionRotation(2));
    capsule->SetRadius(0.25f);
    PxCapsuleGeometry geometry;
    ASSERT_TRUE(capsule->GetShape()->getCapsuleGeometry(geometry));
    EXPECT_EQ(geometry.radius, 0.25f);
    EXPECT_EQ(geometry.halfHeight, 0.25f);
}

TEST_F(ColliderTest, AnOldBoxStoredWithExtentsLoadsDoubledIntoSize)
{
    auto* source = Produce<BoxCollider>();
    source->SetSize(Vector3f(0.5f, 1, 2));
    auto* loaded = Produce<BoxCollider>();
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes));
    const TypeTree tree = StoredTree("BoxCollider", [](TypeTreeBuilder& b) {
        b.SetVersion(1);
        GameObject* none = nullptr;
        PhysicMaterialReference material;
        bool flag = false;
        Vector3f vector;
        TransferObjectPointer(b, none, "m_GameObject", Component::kReferenceMetaFlags);
        b.Transfer(material, "m_Material", 2048);
        b.Transfer(flag, "m_IsTrigger", 2048);
        b.Transfer(flag, "m_Enabled", 257);
        b.Align();
        b.Transfer(vector, "m_Extents", 2048);
        b.Transfer(vector, "m_Center");
    });
    ASSERT_TRUE(ReadObjectWithTypeTree(*loaded, tree, bytes));
    EXPECT_EQ(loaded->GetSize(), Vector3f(1, 2, 4));

    // Every read mode brings the current layout back whole.
    auto* capsule = Produce<CapsuleCollider>();
    capsule->SetDirection(0);
    capsule->SetHeight(3);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        auto* copy = Produce<CapsuleCollider>();
        ASSERT_TRUE(CopyThrough(mode, *capsule, *copy));
        EXPECT_EQ(copy->GetDirection(), 0);
        EXPECT_EQ(copy->GetHeight(), 3.0f);
    }
}

TEST_F(ColliderTest, CollidersAttachToTheNearestActiveBodyAbove)
{
    GameObject& root = MakeObject("Root", Vector3f(0, 10, 0), "Rigidbody");
    GameObject& child = MakeObject("Child", Vector3f(0, 10, 0));
    GameObject& grandchild = MakeObject("Grandchild", Vector3f(0, 10, 0));
    TransformOf(child).SetParent(&TransformOf(root));
    TransformOf(grandchild).SetParent(&TransformOf(child));
    TransformOf(grandchild).SetLocalPosition(Vector3f(1, 2, 0));
    TransformOf(root).SetRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    auto* collider = static_cast<BoxCollider*>(AddComponentByName(grandchild, "BoxCollider"));
    ASSERT_NE(collider, nullptr);
    Rigidbody* body = Find<Rigidbody>(root);
    EXPECT_EQ(collider->GetRigidbody(), body);
    EXPECT_EQ(collider->GetShape()->getActor(), body->GetActor());
    // The pose relative to the body's transform, rotation included.
    ExpectPose(collider->GetShape()->getLocalPose(), Vector3f(1, 2, 0), Quaternionf::Identity());

    // A nearer active body wins; an inactive one is passed over.
    Rigidbody* nearer = static_cast<Rigidbody*>(AddComponentByName(child, "Rigidbody"));
    collider->ReCreate();
    EXPECT_EQ(collider->GetRigidbody(), nearer);
    child.SetActive(false);
    EXPECT_EQ(collider->FindNewAttachedRigidbody(nullptr), body);
    child.SetActive(true);

    // A body to ignore leaves the collider on the next one up, or static.
    collider->Create(nearer);
    EXPECT_EQ(collider->GetRigidbody(), body);
    collider->Create(body);
    EXPECT_EQ(collider->GetRigidbody(), nearer);

    // Re-parenting moves the shape to the other body's actor.
    GameObject& other = MakeObject("Other", Vector3f(5, 0, 0), "Rigidbody");
    TransformOf(grandchild).SetParent(&TransformOf(other));
    EXPECT_EQ(collider->GetRigidbody(), Find<Rigidbody>(other));
    EXPECT_EQ(collider->GetShape()->getActor(), Find<Rigidbody>(other)->GetActor());
    TransformOf(grandchild).SetParent(nullptr);
    EXPECT_EQ(collider->GetRigidbody(), nullptr);
    EXPECT_EQ(collider->GetShape()->getActor()->getConcreteType(), PxConcreteType::eRIGID_STATIC);
}

TEST_F(ColliderTest, ShapeFlagsAndFilterWords)
{
    GameObject& wall = MakeObject("Wall", Vector3f(0, 0, 0), "BoxCollider");
    wall.SetLayer(9);
    auto* staticBox = Find<BoxCollider>(wall);
    staticBox->SetIsTrigger(true);
    EXPECT_EQ(staticBox->GetShape()->getFlags(), 2u + 4u + 8u);
    staticBox->SetIsTrigger(false);
    EXPECT_EQ(staticBox->GetShape()->getFlags(), 1u + 2u + 8u);
    // A script handling OnCollisionStay asks every touch report; word 1 names the collider.
    staticBox->UpdateLayer();
    staticBox->SupportedMessagesChanged(1);
    PxFilterData data = staticBox->GetShape()->getSimulationFilterData();
    EXPECT_EQ(data.word0, 9u + (540u << 8));
    EXPECT_EQ(data.word1, reinterpret_cast<uintptr_t>(staticBox));
    EXPECT_EQ(data.word2, 1u);
    staticBox->SupportedMessagesChanged(2);
    EXPECT_EQ(staticBox->GetShape()->getSimulationFilterData().word0, 9u + (532u << 8));

    GameObject& crate = MakeObject("Crate", Vector3f(0, 5, 0), "Rigidbody", "BoxCollider");
    Rigidbody* body = Find<Rigidbody>(crate);
    auto* box = Find<BoxCollider>(crate);
    box->SetIsTrigger(true);
    EXPECT_EQ(box->GetShape()->getFlags() & 1u, 0u);
    box->SetIsTrigger(false);
    struct Case
    {
        int mode;
        bool detect;
        PxU32 word2;
    };
    for (const Case& c : {Case{0, true, 2}, Case{1, true, 2 + 4}, Case{2, true, 2 + 12}, Case{0, false, 2 + 0x10}}) {
        body->SetCollisionDetectionMode(c.mode);
        body->SetDetectCollisions(c.detect);
        EXPECT_EQ(box->GetShape()->getSimulationFilterData().word2, c.word2) << c.mode << " " << c.detect;
        EXPECT_EQ((body->GetActor()->getRigidBodyFlags() & PxRigidBodyFlag::eENABLE_CCD) != 0, c.mode != 0);
    }
}

TEST_F(ColliderTest, BadContactOffsetsAndPosesAreReported)
{
    GameObject& wall = MakeObject("Wall", Vector3f(0, 0, 0), "BoxCollider");
    auto* box = Find<BoxCollider>(wall);
    const float offset = box->GetContactOffset();
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        g_Reports.clear();
        ReportCapture capture;
        box->SetContactOffset(bad);
        EXPECT_EQ(CountReports("Contact offset must be greater than zero"), 1u);
        EXPECT_EQ(box->GetContactOffset(), offset);
    }
    box->SetContactOffset(0.05f);
    EXPECT_EQ(box->GetShape()->getContactOffset(), 0.05f);

    // A non-finite position under a body: the message names the object's path, the shape keeps its pose.
    GameObject& body = MakeObject("Body", Vector3f(0, 5, 0), "Rigidbody");
    GameObject& part = MakeObject("Part", Vector3f(0, 5, 0));
    TransformOf(part).SetParent(&TransformOf(body));
    auto* attached = static_cast<BoxCollider*>(AddComponentByName(part, "BoxCollider"));
    g_Reports.clear();
    {
        ReportCapture capture;
        attached->SetCenter(Vector3f(std::numeric_limits<float>::infinity(), 0, 0));
    }
    EXPECT_EQ(CountReports("Infinity or NaN floating point numbers appear when calculating the transform matrix for "
                           "a Collider. Scene hierarchy path \"Body/Part\""),
              1u);
    ExpectPose(attached->GetShape()->getLocalPose(), Vector3f(0, 0, 0), Quaternionf::Identity());
}

TEST_F(ColliderTest, IgnoredPairsDoNotTouch)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, -0.5f, 0), "BoxCollider");
    Find<BoxCollider>(ground)->SetSize(Vector3f(10, 1, 10));
    GameObject& crate = MakeObject("Crate", Vector3f(0, 1, 0), "Rigidbody", "BoxCollider");
    auto* groundBox = Find<BoxCollider>(ground);
    auto* crateBox = Find<BoxCollider>(crate);

    groundBox->IgnoreCollision(groundBox, true);
    EXPECT_FALSE(groundBox->IsIgnoring(groundBox));
    m_Manager->IgnoreCollision(*groundBox, *crateBox, true);
    m_Manager->IgnoreCollision(*groundBox, *crateBox, true);
    EXPECT_TRUE(groundBox->IsIgnoring(crateBox));
    EXPECT_TRUE(crateBox->IsIgnoring(groundBox));
    for (int i = 0; i < 50; ++i)
        m_Manager->Step(0.02f);
    EXPECT_LT(TransformOf(crate).GetPosition().y, -1.0f);

    // Deactivating either side forgets the pair.
    crate.SetActive(false);
    EXPECT_FALSE(groundBox->IsIgnoring(crateBox));
}
