#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/GameObjectSerializeFixture.h"

#include <string>
#include <utility>
#include <vector>

TEST_F(GameObjectTransfer, BinaryRoundTripRestoresFieldsAndReferences)
{
    GameObject* source = CreateGameObject("Hero");
    TestRenderer* renderer = AddComponent<TestRenderer>(source);
    source->SetLayer(3);
    source->SetTag(7);

    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*source, buffer));
    GameObject* copy = Produce<GameObject>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer));
    EXPECT_STREQ(copy->GetName(), "Hero");
    EXPECT_EQ(copy->GetLayer(), 3u);
    EXPECT_EQ(copy->GetTag(), 7);
    EXPECT_TRUE(copy->IsSelfActive());
    ASSERT_EQ(copy->GetComponentCount(), 2u);
    EXPECT_EQ(&copy->GetComponentAtIndex(0), source->QueryTransform());
    EXPECT_EQ(&copy->GetComponentAtIndex(1), renderer);
    EXPECT_EQ(copy->GetComponentClassIDAtIndex(1), TestRenderer::kClassID);

    ASSERT_TRUE(WriteObjectToBuffer(*renderer, buffer));
    TestRenderer* rereadRenderer = Produce<TestRenderer>();
    ASSERT_TRUE(ReadObjectFromBuffer(*rereadRenderer, buffer));
    EXPECT_EQ(rereadRenderer->GetGameObjectPtr(), source);
    DeleteObject(copy); // it borrowed the source's components
}

TEST_F(GameObjectTransfer, StoredSizesFollowTheFieldsAndTheSkipFlag)
{
    GameObject* gameObject = CreateGameObject("Hero");
    TestRenderer* renderer = AddComponent<TestRenderer>(gameObject);
    TestEngineBehaviour* behaviour = AddComponent<TestEngineBehaviour>(gameObject);
    constexpr size_t kReference = sizeof(int32_t) + sizeof(int64_t);
    constexpr size_t kNamedFields = 4 + (4 + 4) + 2 + 1; // layer, "Hero" with its length, tag, active switch

    struct Case
    {
        Object* object;
        uint32_t flags;
        size_t size;
    };
    const Case cases[] = {
        {gameObject, 0, 4 + 3 * (4 + kReference) + kNamedFields},
        {gameObject, kSkipGameObject, kNamedFields},
        {renderer, 0, kReference},
        {renderer, kSkipGameObject, 0},
        {behaviour, 0, kReference + 4}, // m_Enabled padded to 4
        {behaviour, kSkipGameObject, 4},
    };
    for (const Case& c : cases) {
        dynamic_array<uint8_t> buffer;
        ASSERT_TRUE(WriteObjectToBuffer(*c.object, buffer, c.flags));
        EXPECT_EQ(buffer.size(), c.size) << GetClassName(*c.object) << " " << c.flags;
    }
}

TEST_F(GameObjectTransfer, SwappedReaderReadsTheOtherByteOrder)
{
    GameObject* source = CreateGameObject("Source");
    ByteBuilder bytes{true};
    bytes.Put(int32_t(1)).Put(int32_t(Transform::kClassID)).Put(int32_t(source->QueryTransform()->GetInstanceID()));
    bytes.Put(int64_t(0)).Put(uint32_t(30)).Put(int32_t(2)).Text("Ok", false).Pad();
    bytes.Put(uint16_t(0x1234)).Put(uint8_t(1));

    GameObject* read = Produce<GameObject>();
    ASSERT_TRUE(ReadSwappedObjectFromBuffer(*read, bytes.Array()));
    EXPECT_STREQ(read->GetName(), "Ok");
    EXPECT_EQ(read->GetLayer(), 30u);
    EXPECT_EQ(read->GetTag(), 0x1234);
    EXPECT_TRUE(read->IsSelfActive());
    EXPECT_EQ(read->QueryTransform(), source->QueryTransform());
    DeleteObject(read);
}

TEST_F(GameObjectTransfer, LengthsBeyondTheDataAreReportedAndKeepTheField)
{
    struct Case
    {
        std::vector<int32_t> words;
        uint32_t flags;
    };
    const Case cases[] = {
        {{0x10000000}, 0},                  // component count
        {{-1}, 0},                          // negative component count
        {{4, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // four pairs need more than the 32 bytes after the count
        {{0, 0x7FFFFFF0}, kSkipGameObject}, // name length after the layer
    };
    for (const Case& c : cases) {
        ByteBuilder bytes;
        for (int32_t word : c.words)
            bytes.Put(word);
        GameObject* untouched = CreateGameObject("Untouched");
        ReportCapture capture;
        EXPECT_FALSE(ReadObjectFromBuffer(*untouched, bytes.Array(), c.flags));
        EXPECT_TRUE(capture.Contains("Position out of bounds")) << c.words[0];
        EXPECT_EQ(untouched->GetComponentCount(), 1u);
        EXPECT_STREQ(untouched->GetName(), "Untouched");
    }
}

TEST_F(GameObjectTransfer, TypeTreesListTheStoredFieldsInOrder)
{
    GameObject* gameObject = CreateGameObject("Tree");
    TypeTree tree;
    GenerateTypeTree(*gameObject, tree);
    EXPECT_EQ(DescribeNodes(tree), (std::vector<std::string>{
                                       "0 Base GameObject",
                                       "1 m_Component vector",
                                       "2 Array Array",
                                       "3 size int",
                                       "3 data pair",
                                       "4 first int",
                                       "4 second PPtr<Component>",
                                       "5 m_FileID int",
                                       "5 m_PathID SInt64",
                                       "1 m_Layer unsigned int",
                                       "1 m_Name string",
                                       "2 Array Array",
                                       "3 size int",
                                       "3 data char",
                                       "1 m_Tag UInt16",
                                       "1 m_IsActive bool",
                                   }));
    EXPECT_EQ(tree.Nodes()[0].m_Version, GameObject::kLayoutVersion);
    EXPECT_EQ(MetaFlagsOf(tree, "m_Component") & Component::kReferenceMetaFlags, Component::kReferenceMetaFlags);
    EXPECT_NE(MetaFlagsOf(tree, "m_Name") & kAlignBytesFlag, 0u);

    TypeTree withoutReferences;
    GenerateTypeTree(*gameObject, withoutReferences, kSkipGameObject);
    EXPECT_EQ(withoutReferences.Nodes()[1].m_Level, 1);
    EXPECT_STREQ(TypeTreeIterator(&withoutReferences, 1).Name(), "m_Layer");

    TypeTree behaviourTree;
    GenerateTypeTree(*AddComponent<TestEngineBehaviour>(gameObject), behaviourTree);
    EXPECT_EQ(DescribeNodes(behaviourTree), (std::vector<std::string>{
                                                "0 Base ConstantForce",
                                                "1 m_GameObject PPtr<GameObject>",
                                                "2 m_FileID int",
                                                "2 m_PathID SInt64",
                                                "1 m_Enabled UInt8",
                                            }));
    EXPECT_EQ(MetaFlagsOf(behaviourTree, "m_GameObject") & Component::kReferenceMetaFlags,
              Component::kReferenceMetaFlags);
    EXPECT_EQ(MetaFlagsOf(behaviourTree, "m_Enabled"), 0x101u | kAlignBytesFlag);
}

TEST_F(GameObjectTransfer, TypeTreeReadRestoresFieldsAndOlderLayoutsActivatePersistentGameObjects)
{
    GameObject* source = CreateGameObject("Stored", nullptr, false);
    source->SetLayer(9);
    source->SetTag(2);
    TypeTree tree;
    GenerateTypeTree(*source, tree);
    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*source, buffer));

    struct Case
    {
        int16_t storedVersion;
        bool persistent;
        bool active;
    };
    const Case cases[] = {{4, true, false}, {3, true, true}, {1, true, true}, {3, false, false}};
    for (const Case& c : cases) {
        tree.Nodes()[0].m_Version = c.storedVersion;
        GameObject* read = Produce<GameObject>();
        read->SetPersistent(c.persistent);
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, buffer));
        EXPECT_STREQ(read->GetName(), "Stored");
        EXPECT_EQ(read->GetLayer(), 9u);
        EXPECT_EQ(read->GetTag(), 2);
        EXPECT_EQ(read->QueryTransform(), source->QueryTransform());
        EXPECT_EQ(read->IsSelfActive(), c.active) << c.storedVersion << " " << c.persistent;
        read->SetPersistent(false);
        DeleteObject(read);
    }
}

TEST_F(GameObjectTransfer, ReferenceVisitsReportBothDirectionsAndWriteBackResolvesPointers)
{
    GameObject* first = CreateGameObject("First");
    GameObject* second = CreateGameObject("Second");
    TestEngineBehaviour* behaviour = AddComponent<TestEngineBehaviour>(first);
    Transform* firstTransform = first->QueryTransform();
    Transform* secondTransform = second->QueryTransform();
    const uint32_t flags = Component::kReferenceMetaFlags;

    TableRemap remap;
    remap.table[firstTransform->GetInstanceID()] = secondTransform->GetInstanceID();
    remap.table[first->GetInstanceID()] = second->GetInstanceID();
    ReferenceRemapTransfer visitOnly(0, false, &remap);
    first->VirtualTransferVisitPPtrs(visitOnly);
    behaviour->VirtualTransferVisitPPtrs(visitOnly);
    EXPECT_EQ(remap.visits, (std::vector<std::pair<int, uint32_t>>{{firstTransform->GetInstanceID(), flags},
                                                                   {behaviour->GetInstanceID(), flags},
                                                                   {first->GetInstanceID(), flags}}));
    EXPECT_EQ(first->QueryTransform(), firstTransform);
    EXPECT_EQ(behaviour->GetGameObjectPtr(), first);

    ReferenceRemapTransfer skipping(kSkipGameObject, true, &remap);
    remap.visits.clear();
    first->VirtualTransferVisitPPtrs(skipping);
    behaviour->VirtualTransferVisitPPtrs(skipping);
    EXPECT_TRUE(remap.visits.empty());

    ReferenceRemapTransfer writeBack(0, true, &remap);
    first->VirtualTransferVisitPPtrs(writeBack);
    behaviour->VirtualTransferVisitPPtrs(writeBack);
    EXPECT_EQ(first->QueryTransform(), secondTransform);
    EXPECT_EQ(&first->GetComponentAtIndex(1), behaviour);
    EXPECT_EQ(behaviour->GetGameObjectPtr(), second);
}

TEST_F(GameObjectTransfer, StoredDisabledBehaviourStaysOutOfItsListOnAnActiveGameObject)
{
    GameObject* gameObject = CreateGameObject("Owner");
    TestEngineBehaviour* loaded = Produce<TestEngineBehaviour>();
    ByteBuilder bytes;
    bytes.Put(uint8_t(0)).Pad();
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, bytes.Array(), kSkipGameObject));
    EXPECT_FALSE(loaded->GetEnabled());
    gameObject->AppendComponentRaw(loaded);
    loaded->AwakeAfterLoad(kAwakeActivation);
    EXPECT_FALSE(loaded->IsInList());
}
