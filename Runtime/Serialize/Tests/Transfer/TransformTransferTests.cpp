#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Transforms/TransformFixture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr size_t kReferenceSize = sizeof(int32_t) + sizeof(int64_t);
constexpr size_t kPoseSize = 10 * sizeof(float);
constexpr size_t kLayoutSize = 10 * sizeof(float);

// A stored reference without file mapping: the instance ID and a zero path ID.
ByteBuilder& PutReference(ByteBuilder& bytes, int instanceID)
{
    return bytes.Put(int32_t(instanceID)).Put(int64_t(0));
}

// A transform record as the binary writer lays it out: owner, pose, children, parent.
ByteBuilder StoredTransform(int gameObjectID, const float (&pose)[10], const std::vector<int>& children, int father,
                            bool bigEndian = false)
{
    ByteBuilder bytes{bigEndian};
    PutReference(bytes, gameObjectID);
    for (float value : pose)
        bytes.Put(value);
    bytes.Put(int32_t(children.size()));
    for (int child : children)
        PutReference(bytes, child);
    PutReference(bytes, father);
    return bytes;
}

// Transforms through the real transfer modes; references are stored as their instance IDs.
class TransformTransfer : public TransformTest
{
protected:
    void SetUp() override
    {
        CommonStringTable::Create();
        TransformTest::SetUp();
    }
    void TearDown() override
    {
        TransformTest::TearDown();
        CommonStringTable::Destroy();
    }
};
} // namespace

TEST_F(TransformTransfer, BinaryRoundTripRestoresPoseAndHierarchy)
{
    Transform* parent = Make("Parent");
    Transform* source = Make("Source", parent);
    Transform* child = Make("Child", source);
    source->SetLocalPositionRotationScale(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));

    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*source, buffer));
    EXPECT_EQ(buffer.size(), kReferenceSize + kPoseSize + sizeof(int32_t) + kReferenceSize + kReferenceSize);

    Transform* copy = Produce<Transform>();
    copy->Reset();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer));
    EXPECT_EQ(copy->GetGameObjectPtr(), source->GetGameObjectPtr());
    EXPECT_EQ(copy->GetLocalPosition(), source->GetLocalPosition());
    EXPECT_EQ(copy->GetLocalRotation(), source->GetLocalRotation());
    EXPECT_EQ(copy->GetLocalScale(), source->GetLocalScale());
    EXPECT_EQ(copy->GetScaleKind(), kUniformScaleTransform);
    EXPECT_EQ(copy->GetParent(), parent);
    ASSERT_EQ(copy->GetChildrenCount(), 1u);
    EXPECT_EQ(&copy->GetChild(0), child);
}

TEST_F(TransformTransfer, SwappedReaderReversesEveryValue)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child");
    const float pose[10] = {0, 0, 0, 1, 4, 5, 6, -1, 1, 1};
    ByteBuilder bytes = StoredTransform(0, pose, {child->GetInstanceID()}, parent->GetInstanceID(), true);

    Transform* read = Produce<Transform>();
    ASSERT_TRUE(ReadSwappedObjectFromBuffer(*read, bytes.Array()));
    EXPECT_EQ(read->GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(read->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(read->GetScaleKind(), kNonUniformScaleTransform | kOddNegativeScaleTransform);
    EXPECT_EQ(read->GetParent(), parent);
    ASSERT_EQ(read->GetChildrenCount(), 1u);
    EXPECT_EQ(&read->GetChild(0), child);
}

TEST_F(TransformTransfer, SkipFlagLeavesOutTheReferencesAndKeepsThemOnRead)
{
    Transform* parent = Make("Parent");
    RectTransform* source = Make<RectTransform>("Source", parent);
    Make("Child", source);
    source->SetAnchorMin(Vector2f(0.1f, 0.2f));
    source->SetAnchorMax(Vector2f(0.3f, 0.4f));
    source->SetAnchoredPosition(Vector2f(5, 6));
    source->SetSizeDelta(Vector2f(7, 8));
    source->SetPivot(Vector2f(0.9f, 1));

    struct Case
    {
        uint32_t flags;
        size_t size;
    };
    const Case cases[] = {
        {0, kReferenceSize + kPoseSize + sizeof(int32_t) + 2 * kReferenceSize + kLayoutSize},
        {kSkipGameObject, kPoseSize + kLayoutSize},
    };
    for (const Case& c : cases) {
        dynamic_array<uint8_t> buffer;
        ASSERT_TRUE(WriteObjectToBuffer(*source, buffer, c.flags));
        EXPECT_EQ(buffer.size(), c.size) << c.flags;
    }

    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*source, buffer, kSkipGameObject));
    RectTransform* copy = Make<RectTransform>("Copy");
    Transform* copyChild = Make("CopyChild", copy);
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer, kSkipGameObject));
    EXPECT_EQ(copy->GetAnchorMin(), source->GetAnchorMin());
    EXPECT_EQ(copy->GetAnchorMax(), source->GetAnchorMax());
    EXPECT_EQ(copy->GetAnchoredPosition(), source->GetAnchoredPosition());
    EXPECT_EQ(copy->GetSizeDelta(), source->GetSizeDelta());
    EXPECT_EQ(copy->GetPivot(), source->GetPivot());
    EXPECT_EQ(copy->GetLocalPosition(), source->GetLocalPosition());
    EXPECT_STREQ(copy->GetGameObject().GetName(), "Copy");
    EXPECT_EQ(copy->GetParent(), nullptr);
    ASSERT_EQ(copy->GetChildrenCount(), 1u);
    EXPECT_EQ(&copy->GetChild(0), copyChild);
}

TEST_F(TransformTransfer, TypeTreesListTheStoredFieldsInOrder)
{
    Transform* transform = Make("Tree");
    TypeTree tree;
    GenerateTypeTree(*transform, tree);
    const std::vector<std::string> transformNodes = {
        "0 Base Transform",
        "1 m_GameObject PPtr<GameObject>",
        "2 m_FileID int",
        "2 m_PathID SInt64",
        "1 m_LocalRotation Quaternionf",
        "2 x float",
        "2 y float",
        "2 z float",
        "2 w float",
        "1 m_LocalPosition Vector3f",
        "2 x float",
        "2 y float",
        "2 z float",
        "1 m_LocalScale Vector3f",
        "2 x float",
        "2 y float",
        "2 z float",
        "1 m_Children vector",
        "2 Array Array",
        "3 size int",
        "3 data PPtr<Transform>",
        "4 m_FileID int",
        "4 m_PathID SInt64",
        "1 m_Father PPtr<Transform>",
        "2 m_FileID int",
        "2 m_PathID SInt64",
    };
    EXPECT_EQ(DescribeNodes(tree), transformNodes);

    struct Case
    {
        const char* path;
        uint32_t metaFlags;
    };
    const Case cases[] = {
        {"m_LocalRotation", Transform::kPoseMetaFlags | kSmallValueMetaFlag},
        {"m_LocalRotation.w", Transform::kPoseMetaFlags | kSmallValueMetaFlag},
        {"m_LocalScale.z", Transform::kPoseMetaFlags | kSmallValueMetaFlag},
        {"m_Children", Component::kReferenceMetaFlags},
        {"m_Children.Array.data", Component::kReferenceMetaFlags},
        {"m_Father", Transform::kParentMetaFlags},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetaFlagsOf(tree, c.path), c.metaFlags) << c.path;
    const TypeTreeIterator rotation = TypeTreeIterator(&tree, 0).FindChildByPath("m_LocalRotation");
    EXPECT_EQ(rotation.Node().m_ByteSize, 16);

    TypeTree withoutReferences;
    GenerateTypeTree(*transform, withoutReferences, kSkipGameObject);
    EXPECT_EQ(DescribeNodes(withoutReferences).size(), 14u);
    EXPECT_STREQ(TypeTreeIterator(&withoutReferences, 1).Name(), "m_LocalRotation");

    TypeTree rectTree;
    GenerateTypeTree(*Make<RectTransform>("Rect"), rectTree);
    std::vector<std::string> rectNodes = transformNodes;
    rectNodes[0] = "0 Base RectTransform";
    for (const char* field : {"m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot"})
        rectNodes.insert(rectNodes.end(),
                         {std::string("1 ") + field + " Vector2f", std::string("2 x float"), std::string("2 y float")});
    EXPECT_EQ(DescribeNodes(rectTree), rectNodes);
    EXPECT_EQ(MetaFlagsOf(rectTree, "m_Pivot.y"), kSmallValueMetaFlag);
}

TEST_F(TransformTransfer, TypeTreeReadRestoresFieldsAndTakesTheOldAnchoredPositionName)
{
    Transform* parent = Make("Parent");
    RectTransform* source = Make<RectTransform>("Source", parent);
    source->SetLocalScale(Vector3f(1, 2, 3));
    source->SetAnchoredPosition(Vector2f(11, 12));
    source->SetPivot(Vector2f(0, 1));
    TypeTree tree;
    GenerateTypeTree(*source, tree);
    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*source, buffer));

    RectTransform* read = Produce<RectTransform>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, buffer));
    EXPECT_EQ(read->GetLocalScale(), Vector3f(1, 2, 3));
    EXPECT_EQ(read->GetScaleKind(), kNonUniformScaleTransform);
    EXPECT_EQ(read->GetParent(), parent);
    EXPECT_EQ(read->GetAnchoredPosition(), Vector2f(11, 12));
    EXPECT_EQ(read->GetPivot(), Vector2f(0, 1));

    const TypeTreeIterator anchored = TypeTreeIterator(&tree, 0).FindChildByPath("m_AnchoredPosition");
    ASSERT_FALSE(anchored.IsNull());
    tree.Nodes()[anchored.Index()].m_NameStrOffset = tree.GetStringOffset("m_Position");
    RectTransform* older = Produce<RectTransform>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*older, tree, buffer));
    EXPECT_EQ(older->GetAnchoredPosition(), Vector2f(11, 12));
    EXPECT_EQ(older->GetPivot(), Vector2f(0, 1));
}

TEST_F(TransformTransfer, ChildCountsBeyondTheDataAreRefusedAndKeepTheChildren)
{
    Transform* target = Make("Target");
    Transform* child = Make("Child", target);
    const float pose[10] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    for (int32_t count : {0x40000000, -1}) {
        ByteBuilder bytes;
        PutReference(bytes, target->GetGameObject().GetInstanceID());
        for (float value : pose)
            bytes.Put(value);
        bytes.Put(count);
        PutReference(bytes, 0);
        ReportCapture capture;
        EXPECT_FALSE(ReadObjectFromBuffer(*target, bytes.Array()));
        EXPECT_TRUE(capture.Contains("Position out of bounds")) << count;
        ASSERT_EQ(target->GetChildrenCount(), 1u) << count;
        EXPECT_EQ(&target->GetChild(0), child);
    }

    // The layout reader bounds the count by the object's size.
    TypeTree tree;
    GenerateTypeTree(*target, tree);
    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*target, buffer));
    const int32_t huge = 0x40000000;
    std::memcpy(buffer.data() + kReferenceSize + kPoseSize, &huge, sizeof(huge));
    ReportCapture capture;
    EXPECT_FALSE(ReadObjectWithTypeTree(*target, tree, buffer));
    ASSERT_EQ(target->GetChildrenCount(), 1u);
    EXPECT_EQ(&target->GetChild(0), child);
}

TEST_F(TransformTransfer, LoadedChildListsAreRepaired)
{
    Transform* parent = Make("Parent");
    Transform* a = Make("A", parent);
    Transform* elsewhere = Make("Elsewhere");
    Transform* b = Make("B", elsewhere);

    // The child list as stored: [A, missing, A, B]; the pose holds values that cannot be used.
    const float pose[10] = {0, 0, 0, 2, std::nanf(""), 1, 2, 1, 1, INFINITY};
    const ByteBuilder bytes = StoredTransform(parent->GetGameObject().GetInstanceID(), pose,
                                              {a->GetInstanceID(), 0, a->GetInstanceID(), b->GetInstanceID()}, 0);
    ASSERT_TRUE(ReadObjectFromBuffer(*parent, bytes.Array()));
    EXPECT_EQ(parent->GetChildrenCount(), 4u);

    ReportCapture capture;
    parent->CheckConsistency();
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("CheckConsistency: Transform child can't be loaded"), std::string::npos);
    EXPECT_NE(text.find("CheckConsistency: Transform child has another parent"), std::string::npos);
    EXPECT_NE(text.find("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous "
                        "links from parent"),
              std::string::npos);
    ASSERT_EQ(parent->GetChildrenCount(), 1u);
    EXPECT_EQ(&parent->GetChild(0), a);
    EXPECT_EQ(parent->GetLocalPosition(), Vector3f(0, 1, 2));
    EXPECT_EQ(parent->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(parent->GetLocalScale(), Vector3f(1, 1, 0));
    EXPECT_EQ(parent->GetScaleKind(), kNonUniformScaleTransform);
}

// A long child list is checked for repeats by sorting rather than pair by pair: a sound one is left as it is
// without a word, a repeat is still removed with its report, and the order of the others is kept.
TEST_F(TransformTransfer, LongLoadedChildListsAreCheckedForRepeats)
{
    Transform* parent = Make("Parent");
    std::vector<int> sound;
    for (int index = 0; index < 40; ++index)
        sound.push_back(Make(("Child" + std::to_string(index)).c_str(), parent)->GetInstanceID());
    std::vector<int> lateRepeat = sound;
    lateRepeat.push_back(sound[3]);
    std::vector<int> twoRepeats = sound;
    twoRepeats.insert(twoRepeats.begin() + 20, sound[5]);
    twoRepeats.push_back(sound[0]);
    const struct
    {
        const char* what;
        const std::vector<int>& stored;
        int reports;
    } cases[] = {{"sound", sound, 0}, {"late repeat", lateRepeat, 1}, {"two repeats", twoRepeats, 2}};

    const float pose[10] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(ReadObjectFromBuffer(
            *parent, StoredTransform(parent->GetGameObject().GetInstanceID(), pose, test.stored, 0).Array()));
        ReportCapture capture;
        parent->CheckConsistency();
        const std::string log = capture.Finish();
        int reports = 0;
        for (size_t at = log.find("linked multiple times"); at != std::string::npos;
             at = log.find("linked multiple times", at + 1))
            ++reports;
        EXPECT_EQ(reports, test.reports) << log;
        EXPECT_EQ(log.find("another parent"), std::string::npos) << log;
        ASSERT_EQ(parent->GetChildrenCount(), sound.size());
        for (size_t index = 0; index < sound.size(); ++index)
            EXPECT_EQ(parent->GetChild(index).GetInstanceID(), sound[index]) << index;
    }
}

// Links repaired once are not trusted after the transform is read again: the next check repairs the new ones.
TEST_F(TransformTransfer, ReadAfterALinkRepairLeavesTheNextCheckToRepairAgain)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    parent->RepairHierarchyLinks();

    const float pose[10] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    const ByteBuilder bytes =
        StoredTransform(parent->GetGameObject().GetInstanceID(), pose, {child->GetInstanceID(), 0}, 0);
    ASSERT_TRUE(ReadObjectFromBuffer(*parent, bytes.Array()));
    ReportCapture capture;
    parent->CheckConsistency();
    EXPECT_TRUE(capture.Contains("CheckConsistency: Transform child can't be loaded"));
    ASSERT_EQ(parent->GetChildrenCount(), 1u);
    EXPECT_EQ(&parent->GetChild(0), child);
}

// Every walk up the parent links ends, even on links that loop.
void WalkUpEverywhere(Transform& transform, const Transform& outsider)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPosition();
    transform.GetRotation();
    transform.GetPositionRotationAndKind(position, rotation);
    transform.TransformPoint(Vector3f(1, 2, 3));
    transform.InverseTransformPoint(Vector3f(1, 2, 3));
    transform.GetWorldRotationAndScale();
    transform.GetWorldToLocalMatrix();
    transform.GetLocalToWorldMatrix();
    transform.GetRoot();
    transform.GetScene();
    transform.CountAncestors();
    EXPECT_FALSE(transform.IsChildOf(outsider));
    Transform::MakeRelativePath(transform, nullptr);
    transform.GetGameObject().FindComponentInParents(20);
    transform.GetGameObject().IsActiveIgnoringCache();
}

TEST_F(TransformTransfer, LoadedParentLoopIsBroken)
{
    Transform* a = Make("A");
    Transform* b = Make("B", a);
    // Stored data can claim that A's parent is B while B's parent is A.
    const float pose[10] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    const ByteBuilder bytes =
        StoredTransform(a->GetGameObject().GetInstanceID(), pose, {b->GetInstanceID()}, b->GetInstanceID());
    ASSERT_TRUE(ReadObjectFromBuffer(*a, bytes.Array()));
    Transform* outsider = Make("Outsider");
    WalkUpEverywhere(*a, *outsider);
    WalkUpEverywhere(*b, *outsider);

    ReportCapture capture;
    a->CheckConsistency();
    EXPECT_TRUE(capture.Contains("Transform 'A' is its own ancestor"));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->CountAncestors(), 1);
}

TEST_F(TransformTransfer, LoadedOwnParentIsDetached)
{
    Transform* a = Make("A");
    const float pose[10] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    const ByteBuilder bytes =
        StoredTransform(a->GetGameObject().GetInstanceID(), pose, {a->GetInstanceID()}, a->GetInstanceID());
    ASSERT_TRUE(ReadObjectFromBuffer(*a, bytes.Array()));
    WalkUpEverywhere(*a, *Make("Outsider"));

    ReportCapture capture;
    a->CheckConsistency();
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("CheckConsistency: Transform 'A' is its own ancestor; detached it from its parent"),
              std::string::npos);
    EXPECT_EQ(log.find("child"), std::string::npos) << log;
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetChildrenCount(), 0u);
}

TEST_F(TransformTransfer, ReferenceVisitsReportChildrenAndParentAndWriteBackResolvesThem)
{
    Transform* parent = Make("Parent");
    Transform* source = Make("Source", parent);
    Transform* child = Make("Child", source);
    Transform* other = Make("Other");
    const int gameObjectID = source->GetGameObject().GetInstanceID();

    TableRemap remap;
    remap.table[child->GetInstanceID()] = other->GetInstanceID();
    remap.table[parent->GetInstanceID()] = 0;
    ReferenceRemapTransfer visitOnly(0, false, &remap);
    source->VirtualTransferVisitPPtrs(visitOnly);
    EXPECT_EQ(remap.visits,
              (std::vector<std::pair<int, uint32_t>>{{gameObjectID, Component::kReferenceMetaFlags},
                                                     {child->GetInstanceID(), Component::kReferenceMetaFlags},
                                                     {parent->GetInstanceID(), Transform::kParentMetaFlags}}));
    EXPECT_EQ(&source->GetChild(0), child);
    EXPECT_EQ(source->GetParent(), parent);

    remap.visits.clear();
    ReferenceRemapTransfer skipping(kSkipGameObject, true, &remap);
    source->VirtualTransferVisitPPtrs(skipping);
    EXPECT_TRUE(remap.visits.empty());

    ReferenceRemapTransfer writeBack(0, true, &remap);
    source->VirtualTransferVisitPPtrs(writeBack);
    ASSERT_EQ(source->GetChildrenCount(), 1u);
    EXPECT_EQ(&source->GetChild(0), other);
    EXPECT_EQ(source->GetParent(), nullptr);
}
