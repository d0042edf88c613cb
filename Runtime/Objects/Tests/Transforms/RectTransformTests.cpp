#include "Runtime/Objects/SpriteLayoutSource.h"
#include "Runtime/Objects/Tests/Transforms/TransformFixture.h"

#include <string>
#include <vector>

namespace rect_transform_tests {

using RectTransforms = TransformTest;

namespace {
using Log = std::vector<std::string>;

void ExpectRect(const Rectf& expected, const Rectf& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.width, actual.width);
    EXPECT_FLOAT_EQ(expected.height, actual.height);
}

Log MessagesNamed(const char* message)
{
    Log selected;
    for (const std::string& entry : g_TransformLog)
        if (entry.find(message) != std::string::npos)
            selected.push_back(entry);
    return selected;
}

void Stretch(RectTransform* rect)
{
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(1, 1));
    rect->SetSizeDelta(Vector2f(0, 0));
}
} // namespace

TEST_F(RectTransforms, DefaultLayoutUnderAParentRect)
{
    RectTransform* parent = Make<RectTransform>("Parent");
    ExpectRect(Rectf(-50, -50, 100, 100), parent->GetRect());
    RectTransform* child = Make<RectTransform>("Child", parent);
    child->SetLocalPosition(Vector3f(0, 0, 7));
    ExpectRect(Rectf(-50, -50, 100, 100), child->GetRect());
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(0, 0, 7));
    EXPECT_EQ(child->GetAnchoredPosition(), Vector2f(0, 0));
}

TEST_F(RectTransforms, StretchedAnchorsFollowTheParentSize)
{
    RectTransform* parent = Make<RectTransform>("Parent");
    parent->SetSizeDelta(Vector2f(200, 100));
    RectTransform* child = Make<RectTransform>("Child", parent);
    Stretch(child);
    child->SetPivot(Vector2f(0, 0));
    child->SetAnchoredPosition(Vector2f(10, 5));
    ExpectRect(Rectf(0, 0, 200, 100), child->GetRect());
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(-100 + 10, -50 + 5, 0));
}

TEST_F(RectTransforms, ValuesWithinTheToleranceChangeNothing)
{
    RectTransform* rect = Make<RectTransform>("Rect");
    g_TransformLog.clear();
    rect->SetSizeDelta(Vector2f(100.00005f, 100));
    rect->SetAnchoredPosition(Vector2f(0.00007f, 0));
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(100, 100));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(0, 0));
    EXPECT_TRUE(g_TransformLog.empty());

    // Large values compare relatively.
    rect->SetSizeDelta(Vector2f(1000000, 100));
    g_TransformLog.clear();
    rect->SetSizeDelta(Vector2f(1000000.5f, 100));
    EXPECT_TRUE(g_TransformLog.empty());
    EXPECT_TRUE(LayoutValuesApproximatelyEqual(Vector2f(1, 1), Vector2f(1.00007f, 1)));
    EXPECT_FALSE(LayoutValuesApproximatelyEqual(Vector2f(1, 1), Vector2f(1.0001f, 1)));
}

TEST_F(RectTransforms, SizeChangesReachDeeperChildrenFirst)
{
    RectTransform* root = Make<RectTransform>("Root");
    RectTransform* child = Make<RectTransform>("Child", root);
    Stretch(child);
    RectTransform* grandchild = Make<RectTransform>("Grandchild", child);
    Stretch(grandchild);
    RectTransform* fixed = Make<RectTransform>("Fixed", root);
    RectTransform* underFixed = Make<RectTransform>("UnderFixed", fixed);
    Stretch(underFixed);
    g_TransformLog.clear();

    root->SetSizeDelta(Vector2f(300, 200));
    EXPECT_EQ(MessagesNamed("OnRectTransformDimensionsChange"),
              (Log{"Grandchild:OnRectTransformDimensionsChange", "Child:OnRectTransformDimensionsChange",
                   "Root:OnRectTransformDimensionsChange"}));
    ExpectRect(Rectf(-150, -100, 300, 200), grandchild->GetRect());
    ExpectRect(Rectf(-50, -50, 100, 100), underFixed->GetRect());
}

TEST_F(RectTransforms, MovingTheTransformMovesTheAnchoredPosition)
{
    RectTransform* parent = Make<RectTransform>("Parent");
    RectTransform* child = Make<RectTransform>("Child", parent);
    child->SetAnchoredPosition(Vector2f(1, 1));
    const Rectf before = child->GetRect();

    child->SetLocalPosition(Vector3f(6, 8, 2));
    EXPECT_EQ(child->GetAnchoredPosition(), Vector2f(6, 8));
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(6, 8, 2));
    ExpectRect(before, child->GetRect());

    // Moving the parent moves the child with it but leaves its layout alone.
    parent->SetLocalPosition(Vector3f(0, 0, 5));
    EXPECT_EQ(child->GetAnchoredPosition(), Vector2f(6, 8));
    ExpectNear(Vector3f(6, 8, 7), child->GetPosition());
}

TEST_F(RectTransforms, WithoutARectParentTheLayoutUsesTheZeroRectangle)
{
    Transform* plain = Make("Plain");
    RectTransform* underPlain = Make<RectTransform>("UnderPlain", plain);
    RectTransform* alone = Make<RectTransform>("Alone");
    for (RectTransform* rect : {underPlain, alone}) {
        rect->SetAnchorMax(Vector2f(1, 1));
        rect->SetAnchoredPosition(Vector2f(3, 4));
        ExpectRect(Rectf(-50, -50, 100, 100), rect->GetRect());
        EXPECT_EQ(rect->GetLocalPosition(), Vector3f(3, 4, 0));
    }
}

TEST_F(RectTransforms, DestroyingTellsTheWholeSubtree)
{
    RectTransform* rect = Make<RectTransform>("Rect");
    Transform* child = Make("Child", rect);
    Make("Grandchild", child);
    g_TransformLog.clear();
    rect->Deactivate(kDeactivateDestroyComponent);
    EXPECT_EQ(g_TransformLog, (Log{"Rect:OnRectTransformRemoved", "Child:OnRectTransformRemoved",
                                   "Grandchild:OnRectTransformRemoved"}));
    g_TransformLog.clear();
    rect->Deactivate(kDeactivateNormal);
    EXPECT_TRUE(g_TransformLog.empty());
}

TEST_F(RectTransforms, ReparentingWithTheWorldPoseKeepsTheWorldRect)
{
    RectTransform* small = Make<RectTransform>("Small");
    RectTransform* large = Make<RectTransform>("Large");
    large->SetSizeDelta(Vector2f(400, 200));
    large->SetAnchoredPosition(Vector2f(30, 10));
    RectTransform* child = Make<RectTransform>("Child", small);
    Stretch(child);
    const Vector3f worldBefore = child->GetPosition();

    ASSERT_TRUE(child->SetParent(large, kParentKeepWorldPose));
    ExpectNear(worldBefore, child->GetPosition(), 0.001f);
    EXPECT_FLOAT_EQ(child->GetRect().width, 100.0f);
    EXPECT_FLOAT_EQ(child->GetRect().height, 100.0f);
    EXPECT_EQ(child->GetSizeDelta(), Vector2f(-300, -100));

    // With the local values kept the layout follows the new parent instead.
    ASSERT_TRUE(child->SetParent(small, kParentKeepLocalPose));
    EXPECT_FLOAT_EQ(child->GetRect().width, -200.0f);
}

namespace {
class TestSpriteSource : public SpriteLayoutSource
{
public:
    bool GetSpriteLayout(const Component&, SpriteLayout& layout) override
    {
        if (!hasSprite)
            return false;
        layout = sprite;
        return true;
    }
    bool hasSprite = true;
    SpriteLayout sprite;
};

using TestSpriteRenderer = TestObject<212, Component>;
} // namespace

TEST_F(RectTransforms, ResetWithScriptTakesTheSpriteSize)
{
    RegisterObjectClass(212, Component::kClassID, "SpriteRenderer", static_cast<int>(sizeof(TestSpriteRenderer)),
                        &ProduceInstance<TestSpriteRenderer>, false, false);
    TestSpriteSource source;
    source.sprite.rect = Rectf(0, 0, 64, 32);
    source.sprite.pixelsToUnits = 32;
    source.sprite.boundsCenter = Vector3f(0.5f, 0.25f, 0);
    source.sprite.boundsExtent = Vector3f(1, 0.5f, 0);
    SetSpriteLayoutSource(&source);

    RectTransform* plain = Make<RectTransform>("Plain");
    plain->ResetWithScript();
    EXPECT_EQ(plain->GetSizeDelta(), Vector2f(100, 100));

    RectTransform* rect = Make<RectTransform>("Sprite");
    TestSpriteRenderer* renderer = Produce<TestSpriteRenderer>();
    rect->GetGameObject().AddComponentInternal(renderer);
    rect->ResetWithScript();
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(2, 1));
    EXPECT_EQ(rect->GetPivot(), Vector2f(0.25f, 0.25f));

    source.sprite.rect = Rectf(0, 0, 0, 32);
    rect->Reset();
    rect->ResetWithScript();
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(0, 1));
    EXPECT_EQ(rect->GetPivot(), Vector2f(0.5f, 0.5f));

    source.hasSprite = false;
    rect->ResetWithScript();
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(1, 1));
    SetSpriteLayoutSource(nullptr);
    // Registered after the class tree was built, so the fixture's sweep of every object does not find it.
    DeleteObjectKeepFileRecord(renderer);
}

} // namespace rect_transform_tests
