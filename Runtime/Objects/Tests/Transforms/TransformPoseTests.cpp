#include "Runtime/Objects/Tests/Transforms/TransformFixture.h"

#include <vector>

using TransformPose = TransformTest;

namespace {
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const Vector3f unit = Normalize(axis);
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(unit.x * s, unit.y * s, unit.z * s, std::cos(angle * 0.5f));
}

void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
{
    for (int index = 0; index < 16; ++index)
        EXPECT_NEAR(expected[index], actual[index], tolerance) << "element " << index;
}
} // namespace

TEST_F(TransformPose, ScaleKindFollowsTheLocalScale)
{
    struct Case
    {
        Vector3f scale;
        int kind;
    };
    const Case cases[] = {
        {{1, 1, 1}, kNoScaleTransform},
        {{1.00005f, 1, 1}, kNoScaleTransform},
        {{2, 2, 2}, kUniformScaleTransform},
        {{-2, -2, -2}, kNonUniformScaleTransform | kOddNegativeScaleTransform},
        {{1, 1, -1}, kNonUniformScaleTransform | kOddNegativeScaleTransform},
        {{-1, -1, 1}, kNonUniformScaleTransform},
        {{1, 2, 3}, kNonUniformScaleTransform},
    };
    Transform* transform = Make("T");
    for (const Case& entry : cases) {
        transform->SetLocalScale(entry.scale);
        EXPECT_EQ(transform->GetScaleKind(), entry.kind) << entry.scale.x << " " << entry.scale.y;
        Matrix4x4f matrix;
        EXPECT_EQ(transform->CalculateLocalToWorldMatrix(matrix), entry.kind);
    }
}

TEST_F(TransformPose, ResetTransformHasTheIdentityWorldMatrix)
{
    Transform* transform = Make("T");
    transform->SetLocalPositionRotationScale(Vector3f(1, 2, 3), AxisAngle(Vector3f(0, 1, 0), 1.0f), Vector3f(2, 2, 2));
    transform->Reset();
    Matrix4x4f matrix;
    EXPECT_EQ(transform->CalculateLocalToWorldMatrix(matrix), kNoScaleTransform);
    EXPECT_TRUE(matrix.IsIdentity(0.0f));
    EXPECT_EQ(transform->GetParent(), nullptr);
}

TEST_F(TransformPose, MirroringCountsByParityAlongTheChain)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    Transform* grandchild = Make("Grandchild", child);
    parent->SetLocalScale(Vector3f(1, -1, 1));
    child->SetLocalScale(Vector3f(-1, 1, 1));
    Matrix4x4f matrix;
    EXPECT_EQ(parent->CalculateLocalToWorldMatrix(matrix), kNonUniformScaleTransform | kOddNegativeScaleTransform);
    EXPECT_EQ(child->CalculateLocalToWorldMatrix(matrix), kNonUniformScaleTransform);
    EXPECT_GT(matrix.GetDeterminant(), 0.0f);
    EXPECT_EQ(grandchild->CalculateLocalToWorldMatrix(matrix), kNonUniformScaleTransform);

    // The same answer when the chain is walked without the caches.
    Vector3f position;
    Quaternionf rotation;
    EXPECT_EQ(grandchild->GetPositionRotationAndKind(position, rotation), kNonUniformScaleTransform);
    grandchild->SetLocalScale(Vector3f(2, 2, -2));
    EXPECT_EQ(grandchild->CalculateLocalToWorldMatrix(matrix), kNonUniformScaleTransform | kOddNegativeScaleTransform);
    EXPECT_LT(matrix.GetDeterminant(), 0.0f);
}

TEST_F(TransformPose, ChainDeeperThanTheCacheWalkMatchesTheProductOfLocalMatrices)
{
    constexpr int kDepth = 40;
    std::vector<Transform*> chain;
    Matrix4x4f expected;
    expected.SetIdentity();
    for (int level = 0; level < kDepth; ++level) {
        Transform* transform = Make("Link", level ? chain.back() : nullptr, false);
        const float wobble = 0.02f * static_cast<float>(level % 7);
        transform->SetLocalPositionRotationScale(Vector3f(0.5f, 0.25f * wobble, -0.1f),
                                                 AxisAngle(Vector3f(1, 2, 3 + wobble), 0.1f + wobble),
                                                 Vector3f(1.0f + wobble, 1.0f, 1.0f - wobble));
        Matrix4x4f local;
        local.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(), transform->GetLocalScale());
        Matrix4x4f product;
        MatrixProduct4x4(expected.m_Data, local.m_Data, product.m_Data);
        expected = product;
        chain.push_back(transform);
    }
    for (Transform* transform : chain)
        transform->InvalidateCachesRecursively();

    Matrix4x4f actual;
    EXPECT_EQ(chain.back()->CalculateLocalToWorldMatrix(actual), kNonUniformScaleTransform);
    ExpectMatrixNear(expected, actual, 0.0005f);
    ExpectNear(chain.back()->GetPosition(), actual.GetPosition(), 0.0005f);

    // The deepest, its 30 nearest ancestors and the 31st are cached; the 8 above stay invalid.
    for (int level = 0; level < kDepth; ++level)
        EXPECT_EQ(chain[static_cast<size_t>(level)]->IsMatrixCacheValid(), level >= 8) << "level " << level;

    // A second walk starts from the valid caches and gives the same matrix.
    chain[20]->InvalidateCachesRecursively();
    Matrix4x4f again;
    chain.back()->CalculateLocalToWorldMatrix(again);
    ExpectMatrixNear(actual, again, 0.00001f);
}

TEST_F(TransformPose, WorldValuesAndConversionsAgreeUnderRotatedScaledParents)
{
    Transform* root = Make("Root");
    Transform* middle = Make("Middle", root);
    Transform* leaf = Make("Leaf", middle);
    root->SetLocalPositionRotationScale(Vector3f(1, 2, 3), AxisAngle(Vector3f(0, 1, 0), 0.7f), Vector3f(2, 2, 2));
    middle->SetLocalPositionRotationScale(Vector3f(-1, 0, 4), AxisAngle(Vector3f(1, 0, 1), 0.3f), Vector3f(3, 3, 3));
    leaf->SetLocalPosition(Vector3f(0.5f, 0.5f, 0.5f));

    const Matrix4x4f matrix = leaf->GetLocalToWorldMatrix();
    ExpectNear(matrix.GetPosition(), leaf->GetPosition());
    ExpectNear(matrix.MultiplyPoint3(Vector3f(1, 2, 3)), leaf->TransformPoint(Vector3f(1, 2, 3)), 0.001f);
    ExpectNear(matrix.MultiplyVector3(Vector3f(1, 0, 0)), leaf->TransformVector(Vector3f(1, 0, 0)), 0.001f);
    ExpectNear(Vector3f(1, 2, 3), leaf->InverseTransformPoint(leaf->TransformPoint(Vector3f(1, 2, 3))));
    ExpectNear(Vector3f(0, 0, 1), leaf->InverseTransformVector(leaf->TransformVector(Vector3f(0, 0, 1))));
    ExpectNear(Vector3f(6, 6, 6), leaf->GetLossyScale());

    Matrix4x4f roundTrip;
    const Matrix4x4f worldToLocal = leaf->GetWorldToLocalMatrix();
    MatrixProduct4x4(worldToLocal.m_Data, matrix.m_Data, roundTrip.m_Data);
    EXPECT_TRUE(roundTrip.IsIdentity(0.001f));

    // World writes land where they were asked to.
    const Quaternionf target = AxisAngle(Vector3f(0, 0, 1), 1.2f);
    leaf->SetPosition(Vector3f(10, -5, 2));
    leaf->SetRotation(target);
    ExpectNear(Vector3f(10, -5, 2), leaf->GetPosition(), 0.001f);
    ExpectSameRotation(target, leaf->GetRotation());
    leaf->SetPositionForLocalPoint(Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    ExpectNear(Vector3f(0, 0, 0), leaf->TransformPoint(Vector3f(1, 0, 0)), 0.001f);
}

TEST_F(TransformPose, EulerAnglesAreReportedWithinOneTurn)
{
    Transform* transform = Make("T");
    struct Case
    {
        Vector3f set;
        Vector3f reported;
    };
    const Case cases[] = {
        {{0, -90, 0}, {0, 270, 0}},
        {{0, 360, 0}, {0, 0, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{-10, 0, 0}, {350, 0, 0}},
    };
    for (const Case& entry : cases) {
        transform->SetLocalEulerAngles(entry.set, kOrderDefault);
        const Vector3f reported = transform->GetLocalEulerAngles(kOrderDefault);
        for (int axis = 0; axis < 3; ++axis) {
            // One turn may come back as a value just below 360: both are the same angle.
            const float difference = std::fmod(std::fabs(reported[axis] - entry.reported[axis]), 360.0f);
            EXPECT_LT(std::min(difference, 360.0f - difference), 0.01f) << entry.set[axis];
            EXPECT_GE(reported[axis], -0.01f);
            EXPECT_LT(reported[axis], 360.0f);
        }
    }
}

TEST_F(TransformPose, RotationsAboutAxesTurnInTheirSpace)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    parent->SetLocalRotation(AxisAngle(Vector3f(0, 0, 1), 1.5707964f));
    const float quarter = 1.5707964f;

    // About the world y axis: the child's forward (0, 0, 1) turns to (1, 0, 0) in world space.
    child->RotateAround(Vector3f(0, 1, 0), quarter);
    ExpectNear(Vector3f(1, 0, 0), child->TransformDirection(Vector3f(0, 0, 1)));

    // About an axis of the parent's space.
    child->SetLocalRotation(Quaternionf::Identity());
    child->RotateAroundLocal(Vector3f(0, 2, 0), quarter);
    ExpectNear(Vector3f(1, 0, 0), RotateByQuaternion(child->GetLocalRotation(), Vector3f(0, 0, 1)));

    // A degenerate axis changes nothing and sends nothing.
    g_TransformLog.clear();
    child->RotateAroundLocal(Vector3f(0, 0.001f, 0), quarter);
    EXPECT_TRUE(g_TransformLog.empty());
}

TEST_F(TransformPose, LocalSettersNormaliseAndIgnoreEqualValues)
{
    Transform* transform = Make("T");
    g_TransformLog.clear();
    transform->SetLocalRotation(Quaternionf(0, 0, 0, 4));
    transform->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    transform->SetLocalScale(Vector3f(1, 1, 1));
    transform->SetLocalPositionRotationScale(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 2), Vector3f(1, 1, 1));
    EXPECT_TRUE(g_TransformLog.empty());
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf::Identity());

    transform->SetLocalPositionRotationScale(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    transform->SetLocalPositionRotationScale(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 1, 1));
    transform->SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(g_TransformLog, (std::vector<std::string>{"T:OnTransformChanged 0x3", "T:OnTransformChanged 0xb",
                                                        "T:OnTransformChanged 0xb"}));
    EXPECT_EQ(transform->GetScaleKind(), kUniformScaleTransform);
}

TEST_F(TransformPose, SilentWritesWaitForTheirAnnouncement)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    Matrix4x4f matrix;
    child->CalculateLocalToWorldMatrix(matrix);
    g_TransformLog.clear();

    parent->SetLocalPositionWithoutNotification(Vector3f(0.000005f, 0, 0));
    parent->SetLocalRotationWithoutNotification(Quaternionf(0, 0, 0, -1)); // the same rotation
    EXPECT_EQ(parent->GetPendingChanges(), 0);

    parent->SetLocalPositionWithoutNotification(Vector3f(3, 0, 0));
    parent->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    EXPECT_EQ(parent->GetPendingChanges(), kPositionChanged | kScaleChanged);
    EXPECT_EQ(parent->GetScaleKind(), kUniformScaleTransform);
    EXPECT_TRUE(child->IsMatrixCacheValid());
    EXPECT_TRUE(g_TransformLog.empty());

    parent->SendPendingChanges();
    EXPECT_EQ(g_TransformLog,
              (std::vector<std::string>{"Parent:OnTransformChanged 0x9", "Child:OnTransformChanged 0x109"}));
    EXPECT_EQ(parent->GetPendingChanges(), 0);
    EXPECT_FALSE(child->IsMatrixCacheValid());
    child->CalculateLocalToWorldMatrix(matrix);
    ExpectNear(Vector3f(3, 0, 0), matrix.GetPosition());
}

// The two halves of the announcement: collecting clears the bits and the caches below and says nothing; sending
// the collected changes then gives exactly what SendPendingChanges would, leaving out objects without a listener.
TEST_F(TransformPose, CollectedChangesAreHeardOnlyWhenSentAndAsOneAnnouncementWouldSay)
{
    Transform* parent = Make("Parent");
    Transform* quiet = Make("Quiet", parent, false);
    Transform* child = Make("Child", quiet);
    Transform* other = Make("Other", parent);
    Matrix4x4f matrix;
    child->CalculateLocalToWorldMatrix(matrix);
    other->CalculateLocalToWorldMatrix(matrix);
    parent->SendPendingChanges();
    g_TransformLog.clear();

    quiet->SetLocalPositionWithoutNotification(Vector3f(0, 2, 0));
    other->SetLocalRotationWithoutNotification(AxisAngle(Vector3f(0, 1, 0), 0.5f));
    dynamic_array<TransformChangeNotice> notices(kMemTempAlloc);
    parent->CollectPendingChanges(notices);
    EXPECT_TRUE(g_TransformLog.empty());
    EXPECT_EQ(quiet->GetPendingChanges(), 0);
    EXPECT_EQ(other->GetPendingChanges(), 0);
    EXPECT_FALSE(child->IsMatrixCacheValid());
    EXPECT_FALSE(other->IsMatrixCacheValid());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].transform, child);
    EXPECT_EQ(notices[1].transform, other);

    Transform::SendCollectedChanges(notices);
    const std::vector<std::string> heard = g_TransformLog;
    EXPECT_EQ(heard, (std::vector<std::string>{"Child:OnTransformChanged 0x101", "Other:OnTransformChanged 0x2"}));
    // Nothing is left pending: a second collection finds nothing.
    notices.clear();
    parent->CollectPendingChanges(notices);
    EXPECT_TRUE(notices.empty());

    // The same writes announced in one go are heard alike.
    g_TransformLog.clear();
    quiet->SetLocalPositionWithoutNotification(Vector3f(0, 4, 0));
    other->SetLocalRotationWithoutNotification(AxisAngle(Vector3f(0, 1, 0), 1.0f));
    parent->SendPendingChanges();
    EXPECT_EQ(g_TransformLog, heard);
}

TEST_F(TransformPose, SettingTheWorldRotationAndScaleDropsStaleMatricesAndRecordsTheScale)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    Matrix4x4f matrix;
    child->CalculateLocalToWorldMatrix(matrix);
    g_TransformLog.clear();

    Matrix3x3f doubled;
    doubled.SetScale(Vector3f(2, 2, 2));
    parent->SetWorldRotationAndScale(doubled);
    EXPECT_EQ(parent->GetLocalScale(), Vector3f(2, 2, 2));
    EXPECT_EQ(parent->GetPendingChanges(), kScaleChanged);
    EXPECT_FALSE(parent->IsMatrixCacheValid());
    EXPECT_FALSE(child->IsMatrixCacheValid());
    EXPECT_TRUE(g_TransformLog.empty());
    child->CalculateLocalToWorldMatrix(matrix);
    EXPECT_NEAR(matrix.Get(0, 0), 2.0f, 0.00001f);

    // The same scale again changes nothing.
    parent->SendPendingChanges();
    child->CalculateLocalToWorldMatrix(matrix);
    parent->SetWorldRotationAndScale(doubled);
    EXPECT_EQ(parent->GetPendingChanges(), 0);
    EXPECT_TRUE(child->IsMatrixCacheValid());
}

TEST_F(TransformPose, WorldScaleMatrixKeepsOnlyTheScale)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    parent->SetLocalPositionRotationScale(Vector3f(4, 5, 6), AxisAngle(Vector3f(1, 1, 0), 0.8f), Vector3f(2, 2, 2));
    child->SetLocalPositionRotationScale(Vector3f(1, 0, 0), AxisAngle(Vector3f(0, 0, 1), 0.4f), Vector3f(1, 1.5f, 2));

    Matrix4x4f scale;
    EXPECT_EQ(child->GetWorldScaleMatrix(scale), kNonUniformScaleTransform);
    Matrix4x4f expected;
    expected.SetScale(Vector3f(2, 3, 4));
    ExpectMatrixNear(expected, scale, 0.0005f);
    ExpectNear(Vector3f(2, 3, 4), child->GetLossyScale(), 0.0005f);

    // The kind is the union along the chain: a half under a double still counts as scaled.
    child->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(child->GetWorldScaleMatrix(scale), kUniformScaleTransform);
    ExpectMatrixNear(Matrix4x4f().SetIdentity(), scale, 0.0005f);
    parent->SetLocalScale(Vector3f(1, 1, 1));
    child->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_EQ(child->GetWorldScaleMatrix(scale), kNoScaleTransform);
    EXPECT_TRUE(scale.IsIdentity(0.0f));
}
