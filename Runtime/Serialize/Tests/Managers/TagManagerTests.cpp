#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {
using SortingLayers = std::vector<std::pair<std::string, uint32_t>>;

// The stored form written by hand, in either byte order: the tag list, 32 layer names (or as many as given)
// and the sorting layers.
struct StoredTagManager
{
    std::vector<std::string> tags;
    std::vector<std::string> layers = std::vector<std::string>(32);
    SortingLayers sortingLayers = {{"Default", 0}};

    dynamic_array<uint8_t> Bytes(bool bigEndian = false) const
    {
        ByteBuilder bytes;
        bytes.bigEndian = bigEndian;
        auto text = [&bytes](const std::string& value) {
            bytes.Put(int32_t(value.size())).Text(value.c_str(), false).Pad();
        };
        bytes.Put(int32_t(tags.size()));
        for (const std::string& tag : tags)
            text(tag);
        bytes.Put(int32_t(layers.size()));
        for (const std::string& layer : layers)
            text(layer);
        bytes.Put(int32_t(sortingLayers.size()));
        for (const auto& [name, id] : sortingLayers) {
            text(name);
            bytes.Put(id);
        }
        return bytes.Array();
    }
};

SortingLayers SortingLayersOf(const TagManager& manager)
{
    SortingLayers layers;
    for (const SortingLayerEntry& entry : manager.GetSortingLayers())
        layers.emplace_back(entry.name.c_str(), entry.uniqueID);
    return layers;
}

// Every observable answer of a tag manager, for comparing two of them.
std::vector<std::string> DescribeState(const TagManager& manager)
{
    std::vector<std::string> state;
    for (int tag : {0, 1, 2, 3, 4, 5, 6, 7, 20000, 20001, 20002, 30000})
        state.push_back("tag " + std::to_string(tag) + "=" + manager.TagToString(tag).c_str());
    for (uint32_t layer = 0; layer < TagManager::kLayerCount; ++layer)
        state.push_back("layer " + std::to_string(layer) + "=" + manager.LayerToName(layer).c_str());
    state.push_back("empty layer=" + std::to_string(manager.NameToLayer(EngineString())));
    for (const auto& [name, id] : SortingLayersOf(manager))
        state.push_back("sorting " + name + "=" + std::to_string(id));
    state.push_back("default index=" + std::to_string(manager.GetDefaultSortingLayerIndex()));
    return state;
}
} // namespace

class TagManagerTest : public SerializeTest
{
protected:
    TagManager* MakeManager()
    {
        TagManager* manager = Produce<TagManager>();
        manager->Reset();
        return manager;
    }

    TagManager* Load(const StoredTagManager& stored)
    {
        TagManager* manager = MakeManager();
        EXPECT_TRUE(ReadObjectFromBuffer(*manager, stored.Bytes()));
        return manager;
    }
};

TEST_F(TagManagerTest, ResetEntersTheBuiltInTagsAndLayers)
{
    TagManager* manager = MakeManager();
    EXPECT_EQ(manager->StringToTag("Player"), 6);
    EXPECT_EQ(manager->StringToTag("GameController"), 7);
    EXPECT_EQ(manager->TagToString(5), "MainCamera");
    EXPECT_EQ(manager->TagToString(4), "");
    EXPECT_EQ(manager->StringToTag("Enemy"), -1);
    EXPECT_EQ(manager->LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(manager->LayerToName(3), "");
    EXPECT_EQ(manager->NameToLayer("UI"), 5);
    EXPECT_EQ(manager->NameToLayer("Nothing"), -1);
    EXPECT_EQ(SortingLayersOf(*manager), (SortingLayers{{"Default", 0}}));
}

TEST_F(TagManagerTest, StoredTagsAreNumberedFrom20000SkippingEmptyNames)
{
    StoredTagManager stored;
    stored.tags = {"A", "", "B"};
    TagManager* manager = Load(stored);
    EXPECT_EQ(manager->StringToTag("A"), 20000);
    EXPECT_EQ(manager->StringToTag("B"), 20001);
    EXPECT_EQ(manager->TagToString(20002), "");
}

TEST_F(TagManagerTest, AGameTagNamedLikeABuiltInOneKeepsTheBuiltInNumber)
{
    StoredTagManager stored;
    stored.tags = {"Player"};
    ReportCapture capture;
    TagManager* manager = Load(stored);
    EXPECT_TRUE(capture.Contains("Default GameObject Tag: Player already registered"));
    EXPECT_EQ(manager->StringToTag("Player"), 6);
    EXPECT_EQ(manager->TagToString(20000), "Player");
}

TEST_F(TagManagerTest, LayerLookupsOfStoredLayers)
{
    StoredTagManager stored;
    stored.layers[0] = "Renamed default";
    stored.layers[3] = "Built in three";
    stored.layers[8] = "Ground";
    stored.layers[10] = "Water";
    ReportCapture capture;
    TagManager* manager = Load(stored);
    const std::string& log = capture.Finish();

    // Layers 0 to 7 stay as built in.
    EXPECT_EQ(manager->LayerToName(0), "Default");
    EXPECT_EQ(manager->LayerToName(3), "");
    EXPECT_EQ(manager->NameToLayer("Renamed default"), -1);
    EXPECT_EQ(manager->NameToLayer("Ground"), 8);
    // A user layer named like a built-in one keeps its name, but the name keeps its first number.
    EXPECT_EQ(manager->LayerToName(10), "Water");
    EXPECT_EQ(manager->NameToLayer("Water"), 4);
    EXPECT_NE(log.find("Default GameObject BitMask: Water already registered"), std::string::npos);
    // The empty name finds the lowest user layer that was unnamed when loaded.
    EXPECT_EQ(manager->NameToLayer(""), 9);

    ReportCapture outOfBounds;
    EXPECT_EQ(manager->LayerToName(32), "");
    EXPECT_TRUE(outOfBounds.Contains("Layer index out of bounds"));
}

TEST_F(TagManagerTest, TheEmptyLayerNameIsUnknownOnlyWhenEveryUserLayerIsNamed)
{
    StoredTagManager stored;
    for (size_t layer = 8; layer < 32; ++layer)
        stored.layers[layer] = "L" + std::to_string(layer);
    EXPECT_EQ(Load(stored)->NameToLayer(""), -1);

    // A short layer list registers only the user layers it holds.
    stored.layers.resize(9);
    stored.layers[8] = "";
    TagManager* manager = Load(stored);
    EXPECT_EQ(manager->NameToLayer(""), 8);
    EXPECT_EQ(manager->NameToLayer("L9"), -1);
}

TEST_F(TagManagerTest, SortingLayerValuesAreRelativeToTheDefaultLayer)
{
    StoredTagManager stored;
    stored.sortingLayers = {{"Back", 7}, {"Stored default", 0}, {"Front", 9}};
    TagManager* manager = Load(stored);

    struct Case
    {
        uint32_t uniqueID;
        int value;
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {7, -1, "Back", true},
        {0, 0, "Default", true}, // the default layer's stored name is not used
        {9, 1, "Front", true},
        {12, 0, "<unknown layer>", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.uniqueID);
        EXPECT_EQ(manager->GetSortingLayerIndexFromUniqueID(test.uniqueID), test.value);
        EXPECT_EQ(manager->GetSortingLayerNameFromUniqueID(test.uniqueID), test.name);
        EXPECT_EQ(manager->IsSortingLayerUniqueIDValid(test.uniqueID), test.valid);
    }
    EXPECT_EQ(manager->GetSortingLayerIndexFromName("Front"), 1);
    EXPECT_EQ(manager->GetSortingLayerIndexFromName(""), 0);
    EXPECT_EQ(manager->GetSortingLayerUniqueIDFromName("Back"), 7u);
    EXPECT_EQ(manager->GetSortingLayerUniqueIDFromName("Missing"), 0u);
    EXPECT_EQ(manager->GetSortingLayerUniqueID(2), 9u);
}

TEST_F(TagManagerTest, SortingLayersWithoutTheDefaultGetItInFront)
{
    StoredTagManager stored;
    stored.sortingLayers = {{"Back", 7}, {"Front", 9}};
    TagManager* manager = Load(stored);
    EXPECT_EQ(SortingLayersOf(*manager), (SortingLayers{{"Default", 0}, {"Back", 7}, {"Front", 9}}));
    EXPECT_EQ(manager->GetSortingLayerIndexFromUniqueID(0), 0);
    EXPECT_EQ(manager->GetSortingLayerIndexFromUniqueID(9), 2);
}

TEST_F(TagManagerTest, ASortingLayerIndexOutsideTheArrayReportsAndGivesZero)
{
    TagManager* manager = MakeManager();
    for (int index : {1, -1, 1 << 30}) {
        ReportCapture capture;
        EXPECT_EQ(manager->GetSortingLayerUniqueID(index), 0u);
        EXPECT_TRUE(capture.Contains("out of bounds")) << index;
    }
}

TEST_F(TagManagerTest, StoredFormRoundTripsInBothByteOrdersAndThroughItsTypeTree)
{
    StoredTagManager stored;
    stored.tags = {"Enemy", "Pickup"};
    // The built-in layer names are written back as they are.
    stored.layers[0] = "Default";
    stored.layers[1] = "TransparentFX";
    stored.layers[2] = "Ignore Raycast";
    stored.layers[4] = "Water";
    stored.layers[5] = "UI";
    stored.layers[8] = "Ground";
    stored.layers[31] = "Last";
    stored.sortingLayers = {{"Back", 7}, {"Default", 0}, {"Front", 9}};
    TagManager* original = Load(stored);

    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*original, written));
    EXPECT_EQ(AsVector(written), AsVector(stored.Bytes()));

    TagManager* swapped = MakeManager();
    ASSERT_TRUE(ReadSwappedObjectFromBuffer(*swapped, stored.Bytes(true)));
    EXPECT_EQ(DescribeState(*swapped), DescribeState(*original));

    TypeTree tree;
    GenerateTypeTree(*original, tree);
    EXPECT_EQ(MetaFlagsOf(tree, "tags") & TagManager::kStoredListMetaFlags, TagManager::kStoredListMetaFlags);
    EXPECT_EQ(tree.Nodes()[0].m_Version, TagManager::kStoredVersion);
    TagManager* fromTree = MakeManager();
    ASSERT_TRUE(ReadObjectWithTypeTree(*fromTree, tree, written));
    EXPECT_EQ(DescribeState(*fromTree), DescribeState(*original));

    // Reading starts from the reset state, so a second load gives the same answers.
    ASSERT_TRUE(ReadObjectFromBuffer(*original, stored.Bytes()));
    EXPECT_EQ(DescribeState(*original), DescribeState(*fromTree));
}

TEST_F(TagManagerTest, OnlyTagsUpTo30000AreWritten)
{
    TagManager* manager = MakeManager();
    manager->RegisterDefaultTag(20000, "First");
    manager->RegisterDefaultTag(30000, "Last");
    manager->RegisterDefaultTag(30001, "Beyond");
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*manager, written));
    TagManager* read = MakeManager();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, written));
    EXPECT_EQ(read->StringToTag("First"), 20000);
    EXPECT_EQ(read->StringToTag("Last"), 20001);
    EXPECT_EQ(read->StringToTag("Beyond"), -1);
}

TEST_F(TagManagerTest, VersionOneLayerFieldsAreReadAndOnlyStoredUserLayersRegistered)
{
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree);
        builder.BeginTransfer("Base", "TagManager", nullptr, 0);
        builder.SetVersion(1);
        std::vector<TagManagerStoredName> tags;
        builder.Transfer(tags, "tags");
        EngineString name;
        builder.Transfer(name, "Builtin Layer 3");
        builder.Align();
        builder.Transfer(name, "User Layer 8");
        builder.Align();
        builder.Transfer(name, "User Layer 10");
        builder.Align();
        SortingLayerArray sortingLayers;
        builder.Transfer(sortingLayers, "m_SortingLayers");
        builder.EndTransfer();
    }
    ByteBuilder bytes;
    bytes.Put(int32_t(1)).Put(int32_t(5)).Text("Enemy", false).Pad();
    for (const char* layer : {"Three", "Ground", ""})
        bytes.Put(int32_t(std::strlen(layer))).Text(layer, false).Pad();
    bytes.Put(int32_t(1)).Put(int32_t(4)).Text("Back", false).Pad().Put(uint32_t(7));

    TagManager* manager = MakeManager();
    ASSERT_TRUE(ReadObjectWithTypeTree(*manager, tree, bytes.Array()));
    EXPECT_EQ(manager->StringToTag("Enemy"), 20000);
    EXPECT_EQ(manager->LayerToName(3), "");
    EXPECT_EQ(manager->LayerToName(8), "Ground");
    // Layer 10 was stored empty and layer 9 not at all: only the stored one answers the empty name.
    EXPECT_EQ(manager->NameToLayer(""), 10);
    EXPECT_EQ(SortingLayersOf(*manager), (SortingLayers{{"Default", 0}, {"Back", 7}}));
}

TEST_F(TagManagerTest, CorruptStoredCountsLeaveAConsistentManager)
{
    ByteBuilder bytes;
    bytes.Put(int32_t(0x7FFFFFFF));
    TagManager* manager = MakeManager();
    ReportCapture capture;
    EXPECT_FALSE(ReadObjectFromBuffer(*manager, bytes.Array()));
    EXPECT_EQ(manager->StringToTag("Player"), 6);
    EXPECT_EQ(SortingLayersOf(*manager), (SortingLayers{{"Default", 0}}));
}
