#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstddef>
#include <string>

namespace {
struct ExpectedNode
{
    const char* name;
    const char* type;
    int level;
    int byteSize;
    uint32_t metaFlags;
    bool isArray;
};

void ExpectNodes(const TypeTree& tree, const std::vector<ExpectedNode>& expected)
{
    ASSERT_EQ(tree.Nodes().size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        TypeTreeIterator node(&tree, index);
        EXPECT_STREQ(node.Name(), expected[index].name) << index;
        EXPECT_STREQ(node.Type(), expected[index].type) << index;
        EXPECT_EQ(node.Node().m_Level, expected[index].level) << index;
        EXPECT_EQ(node.Node().m_ByteSize, expected[index].byteSize) << index;
        EXPECT_EQ(node.Node().m_MetaFlag, expected[index].metaFlags) << index;
        EXPECT_EQ(node.Node().m_IsArray != 0, expected[index].isArray) << index;
    }
}

TypeTree BuildTree(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree);
    return tree;
}
} // namespace

using TypeTrees = SerializeTest;

TEST_F(TypeTrees, CommonNamesTakeTheirBlockOffsetsAndOwnNamesAreStoredOnce)
{
    TypeTree tree;
    EXPECT_EQ(tree.GetStringOffset("int"), 0x800000DEu);
    EXPECT_EQ(tree.GetStringOffset("unsigned int"), 0x800003A6u);
    EXPECT_EQ(tree.GetStringOffset("AABB"), 0x80000000u);
    EXPECT_TRUE(tree.StringBuffer().empty());

    EXPECT_EQ(tree.GetStringOffset("m_Enabled"), 0x80000000u | 349);
    const uint32_t first = tree.GetStringOffset("m_Speed");
    const uint32_t second = tree.GetStringOffset("m_Count");
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 8u);
    EXPECT_EQ(tree.GetStringOffset("m_Speed"), first);
    EXPECT_EQ(tree.StringBuffer().size(), 16u);
    EXPECT_STREQ(tree.GetString(second), "m_Count");
    EXPECT_STREQ(tree.GetString(0x800000DEu), "int");
    EXPECT_EQ(tree.GetString(16), nullptr);
    EXPECT_EQ(tree.GetString(0x80000000u | 5000), nullptr);
}

TEST_F(TypeTrees, RootOnlyTreeHasNoChildNorSibling)
{
    TypeTree tree;
    TypeTreeIterator root(&tree, 0);
    EXPECT_TRUE(root.FirstChild().IsNull());
    EXPECT_TRUE(root.NextSibling().IsNull());
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_TRUE(root.LastChild().IsNull());
    EXPECT_EQ(root.ByteOffset(), -1);
}

TEST_F(TypeTrees, BuilderGivesLevelsSizesAndAlignmentFlags)
{
    FlagAsset* asset = Produce<FlagAsset>();
    const TypeTree tree = BuildTree(*asset);
    ExpectNodes(tree, {
                          {"Base", "FlagAsset", 0, -1, 0x8000, false},
                          {"m_Name", "string", 1, -1, 0x4000, false},
                          {"Array", "Array", 2, -1, 0, true},
                          {"size", "int", 3, 4, 0, false},
                          {"data", "char", 3, 1, 0, false},
                          {"m_Enabled", "bool", 1, 1, 0x4000, false},
                          {"m_Count", "int", 1, 4, 0, false},
                      });
    // Running indices in order; field offsets relative to the object.
    for (size_t index = 0; index < tree.Nodes().size(); ++index)
        EXPECT_EQ(tree.Nodes()[index].m_Index, static_cast<int>(index));
    TypeTreeIterator root(&tree, 0);
    const char* base = reinterpret_cast<const char*>(asset);
    EXPECT_EQ(root.ByteOffset(), 0);
    EXPECT_EQ(root.FindChildByPath("m_Enabled").ByteOffset(), reinterpret_cast<const char*>(&asset->m_Enabled) - base);
    EXPECT_EQ(root.FindChildByPath("m_Name.Array.data").Node().m_ByteSize, 1);
    EXPECT_TRUE(root.FindChildByPath("m_Name.Missing").IsNull());
    EXPECT_EQ(root.FindChildByPath("m_Name.Array").Parent().Index(), 1u);
    EXPECT_EQ(root.LastChild().Index(), 6u);
}

TEST_F(TypeTrees, AlignedDescendantMarksEveryAncestorAndSizesExcludePadding)
{
    // A fixed-size parent: its size stays the sum of its children although a child is padded.
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.BeginTransfer("Base", "Holder", nullptr, 0);
    builder.BeginTransfer("m_Inner", "Inner", nullptr, 0);
    bool flag = false;
    int32_t count = 0;
    builder.Transfer(flag, "m_Flag");
    builder.Align();
    builder.Transfer(count, "m_Count");
    builder.EndTransfer();
    builder.EndTransfer();
    ExpectNodes(tree, {
                          {"Base", "Holder", 0, 5, 0x8000, false},
                          {"m_Inner", "Inner", 1, 5, 0x8000, false},
                          {"m_Flag", "bool", 2, 1, 0x4000, false},
                          {"m_Count", "int", 2, 4, 0, false},
                      });
}

TEST_F(TypeTrees, FlaggedFieldsTakeNoIndexOnRequestAndChildrenInheritFlags)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoIndexForFlaggedFields);
    builder.BeginTransfer("Base", "Holder", nullptr, 0);
    int32_t first = 0, hidden = 0, last = 0;
    builder.Transfer(first, "m_First");
    builder.Transfer(hidden, "m_Hidden", kNoIndexMetaFlag | 0x10);
    builder.Transfer(last, "m_Last");
    builder.EndTransfer();
    ASSERT_EQ(tree.Nodes().size(), 4u);
    EXPECT_EQ(tree.Nodes()[1].m_Index, 1);
    EXPECT_EQ(tree.Nodes()[2].m_Index, -1);
    EXPECT_EQ(tree.Nodes()[2].m_MetaFlag, kNoIndexMetaFlag | 0x10);
    EXPECT_EQ(tree.Nodes()[3].m_Index, 2);
}

TEST_F(TypeTrees, EqualityWatchesTheAlignBitButNotIndicesOrOtherFlags)
{
    FlagAsset* asset = Produce<FlagAsset>();
    const TypeTree original = BuildTree(*asset);
    TypeTreeIterator a(&original, 0);

    TypeTree copy = original;
    EXPECT_TRUE(TypeTreesEqual(a, TypeTreeIterator(&copy, 0)));

    struct Change
    {
        const char* what;
        void (*apply)(TypeTree&);
        bool equal;
    };
    const Change changes[] = {
        {"index", [](TypeTree& t) { t.Nodes()[5].m_Index = 42; }, true},
        {"array flag", [](TypeTree& t) { t.Nodes()[6].m_IsArray = 1; }, true},
        {"other meta bit", [](TypeTree& t) { t.Nodes()[6].m_MetaFlag |= 0x40; }, true},
        {"align bit", [](TypeTree& t) { t.Nodes()[5].m_MetaFlag &= ~uint32_t(kAlignBytesFlag); }, false},
        {"byte size", [](TypeTree& t) { t.Nodes()[6].m_ByteSize = 8; }, false},
        {"version", [](TypeTree& t) { t.Nodes()[6].m_Version = 2; }, false},
        {"field name", [](TypeTree& t) { t.Nodes()[6].m_NameStrOffset = t.GetStringOffset("m_Other"); }, false},
        {"type name", [](TypeTree& t) { t.Nodes()[6].m_TypeStrOffset = t.GetStringOffset("unsigned int"); }, false},
        {"child count", [](TypeTree& t) { t.Nodes().pop_back(); }, false},
    };
    for (const Change& change : changes) {
        TypeTree changed = original;
        change.apply(changed);
        EXPECT_EQ(TypeTreesEqual(a, TypeTreeIterator(&changed, 0)), change.equal) << change.what;
    }
}

TEST_F(TypeTrees, Hash128FieldHasSixteenByteChildren)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    Hash128 hash;
    builder.Transfer(hash, "m_Hash");
    ASSERT_EQ(tree.Nodes().size(), 17u);
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "Hash128");
    EXPECT_EQ(root.Node().m_ByteSize, 16);
    int index = 0;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling(), ++index) {
        EXPECT_EQ(std::string(child.Name()), "bytes[" + std::to_string(index) + "]");
        EXPECT_STREQ(child.Type(), "UInt8");
        EXPECT_EQ(child.Node().m_ByteSize, 1);
        EXPECT_EQ(child.Node().m_MetaFlag, 0u);
        EXPECT_EQ(child.Node().m_Level, 1);
    }
    EXPECT_EQ(index, 16);
}

TEST_F(TypeTrees, ReferencesAndContainersHaveTheirStoredShape)
{
    MixedAsset* asset = Produce<MixedAsset>();
    const TypeTree tree = BuildTree(*asset);
    TypeTreeIterator root(&tree, 0);
    TypeTreeIterator owner = root.FindChildByPath("m_Owner");
    EXPECT_STREQ(owner.Type(), "PPtr<Object>");
    EXPECT_EQ(owner.Node().m_ByteSize, 12);
    EXPECT_EQ(owner.Node().m_MetaFlag, kFollowReferenceMetaFlag);
    EXPECT_STREQ(owner.FindChildByPath("m_FileID").Type(), "int");
    EXPECT_STREQ(owner.FindChildByPath("m_PathID").Type(), "SInt64");
    // Children inherit the field's flags.
    EXPECT_EQ(owner.FindChildByPath("m_PathID").Node().m_MetaFlag, kFollowReferenceMetaFlag);

    TypeTreeIterator values = root.FindChildByPath("m_Values");
    EXPECT_STREQ(values.Type(), "vector");
    EXPECT_EQ(values.FindChildByPath("Array").Node().m_IsArray, 1);
    EXPECT_STREQ(values.FindChildByPath("Array.data").Type(), "int");
    EXPECT_STREQ(root.FindChildByPath("m_Slots.Array.data.target").Type(), "PPtr<Object>");
    EXPECT_EQ(root.FindChildByPath("m_Bytes").Node().m_MetaFlag, kAlignBytesFlag);
}

TEST_F(TypeTrees, BlobFormRoundTripsInBothByteOrders)
{
    MixedAsset* asset = Produce<MixedAsset>();
    const TypeTree original = BuildTree(*asset);
    for (bool swap : {false, true}) {
        dynamic_array<uint8_t> blob;
        WriteTypeTreeBlob(original, blob, swap);
        EXPECT_EQ(blob.size(), 8 + original.Nodes().size() * 24 + original.StringBuffer().size());
        TypeTree read;
        size_t position = 0;
        ASSERT_TRUE(ReadTypeTreeBlob(read, blob.data(), blob.size(), position, swap)) << swap;
        EXPECT_EQ(position, blob.size());
        EXPECT_TRUE(TypeTreesEqual(TypeTreeIterator(&original, 0), TypeTreeIterator(&read, 0))) << swap;
        EXPECT_EQ(0, std::memcmp(read.Nodes().data(), original.Nodes().data(), original.Nodes().size() * 24));
    }
}

TEST_F(TypeTrees, MalformedBlobsFailCleanly)
{
    FlagAsset* asset = Produce<FlagAsset>();
    const TypeTree original = BuildTree(*asset);
    dynamic_array<uint8_t> good;
    WriteTypeTreeBlob(original, good, false);
    const size_t nodesAt = 8;
    auto nodeField = [&](dynamic_array<uint8_t>& blob, size_t node, size_t offset) {
        return blob.data() + nodesAt + node * 24 + offset;
    };

    struct Case
    {
        const char* what;
        void (*damage)(dynamic_array<uint8_t>&, decltype(nodeField)&);
        bool reportsHeader;
    };
    const Case cases[] = {
        {"node count beyond the data", [](dynamic_array<uint8_t>& b, decltype(nodeField)&) { b[0] = 0xFF; }, false},
        {"negative buffer size", [](dynamic_array<uint8_t>& b, decltype(nodeField)&) { b[7] = 0x80; }, false},
        {"truncated strings", [](dynamic_array<uint8_t>& b, decltype(nodeField)&) { b.pop_back(); }, false},
        {"own name offset past the buffer",
         [](dynamic_array<uint8_t>& b, decltype(nodeField)& f) {
             const uint32_t offset = 5000;
             std::memcpy(f(b, 5, 8), &offset, 4);
         },
         true},
        {"common name offset past the block",
         [](dynamic_array<uint8_t>& b, decltype(nodeField)& f) {
             const uint32_t offset = 0x80000000u | 2000;
             std::memcpy(f(b, 6, 4), &offset, 4);
         },
         true},
        {"unterminated last name", [](dynamic_array<uint8_t>& b, decltype(nodeField)&) { b[b.size() - 1] = 'x'; },
         true},
        {"root not at level 0", [](dynamic_array<uint8_t>& b, decltype(nodeField)& f) { *f(b, 0, 2) = 1; }, true},
        {"level jumps two down", [](dynamic_array<uint8_t>& b, decltype(nodeField)& f) { *f(b, 2, 2) = 3; }, true},
    };
    for (const Case& c : cases) {
        dynamic_array<uint8_t> blob = good;
        c.damage(blob, nodeField);
        TypeTree tree;
        size_t position = 0;
        ReportCapture capture;
        EXPECT_FALSE(ReadTypeTreeBlob(tree, blob.data(), blob.size(), position, false)) << c.what;
        EXPECT_EQ(capture.Contains("Fatal error while reading file. Header is invalid!"), c.reportsHeader) << c.what;
    }
}

TEST_F(TypeTrees, DeepOrWideBlobsAreRefused)
{
    for (const auto& [what, count, deep] : {std::make_tuple("deep", 51, true), std::make_tuple("wide", 5002, false)}) {
        TypeTree tree;
        size_t parent = 0;
        for (int index = 1; index < count; ++index) {
            const size_t child = tree.AddChildNode(parent);
            tree.Nodes()[child].m_TypeStrOffset = tree.GetStringOffset("int");
            tree.Nodes()[child].m_NameStrOffset = tree.GetStringOffset("data");
            if (deep)
                parent = child;
        }
        tree.Nodes()[0].m_TypeStrOffset = tree.GetStringOffset("Base");
        tree.Nodes()[0].m_NameStrOffset = tree.GetStringOffset("Base");
        dynamic_array<uint8_t> blob;
        WriteTypeTreeBlob(tree, blob, false);
        TypeTree read;
        size_t position = 0;
        ReportCapture capture;
        EXPECT_FALSE(ReadTypeTreeBlob(read, blob.data(), blob.size(), position, false)) << what;
        EXPECT_TRUE(capture.Contains("Header is invalid!")) << what;
    }
}

namespace {
// One node of the nested form; version 3 files carry no index and no meta flags.
void PutNestedNode(ByteBuilder& out, int fileVersion, const char* type, const char* name, int32_t byteSize,
                   int32_t index, int32_t isArray, int32_t version, int32_t metaFlags, int32_t childCount)
{
    out.Text(type, true).Text(name, true).Put(byteSize);
    if (fileVersion == 2)
        out.Put(int32_t(0)).Put(index);
    else if (fileVersion != 3)
        out.Put(index);
    out.Put(isArray).Put(version);
    if (fileVersion != 3)
        out.Put(metaFlags);
    out.Put(childCount);
}
} // namespace

TEST_F(TypeTrees, NestedFormReadsEveryFileVersionAndRenamesOldIntegers)
{
    for (int fileVersion : {2, 3, 9}) {
        for (bool bigEndian : {false, true}) {
            ByteBuilder bytes{bigEndian};
            PutNestedNode(bytes, fileVersion, "Base", "Base", 8, 0, 0, 1, 0x8000, 2);
            PutNestedNode(bytes, fileVersion, "SInt32", "m_Count", 4, 1, 0, 1, 0, 0);
            PutNestedNode(bytes, fileVersion, "UInt32", "m_Mask", 4, 2, 0, 3, 0x4000, 0);
            TypeTree tree;
            size_t position = 0;
            ASSERT_TRUE(
                ReadTypeTreeNested(tree, bytes.bytes.data(), bytes.bytes.size(), position, fileVersion, bigEndian));
            EXPECT_EQ(position, bytes.bytes.size());
            ASSERT_EQ(tree.Nodes().size(), 3u);
            TypeTreeIterator count(&tree, 1);
            EXPECT_STREQ(count.Type(), "int");
            EXPECT_EQ(count.Node().m_TypeStrOffset, 0x800000DEu);
            EXPECT_STREQ(TypeTreeIterator(&tree, 2).Type(), "unsigned int");
            EXPECT_EQ(tree.Nodes()[2].m_Version, 3);
            EXPECT_EQ(tree.Nodes()[2].m_Level, 1);
            EXPECT_EQ(count.Node().m_Index, fileVersion == 3 ? -1 : 1);
            EXPECT_EQ(tree.Nodes()[2].m_MetaFlag, fileVersion == 3 ? 0u : 0x4000u);

            // Written back, the same layout with today's integer names.
            ByteBuilder renamed{bigEndian};
            PutNestedNode(renamed, fileVersion, "Base", "Base", 8, 0, 0, 1, 0x8000, 2);
            PutNestedNode(renamed, fileVersion, "int", "m_Count", 4, 1, 0, 1, 0, 0);
            PutNestedNode(renamed, fileVersion, "unsigned int", "m_Mask", 4, 2, 0, 3, 0x4000, 0);
            dynamic_array<uint8_t> written;
            WriteTypeTreeNested(tree, written, fileVersion, bigEndian);
            EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), renamed.bytes)
                << "version " << fileVersion << (bigEndian ? " big-endian" : "");

            // A stored "SInt32" field matches a current "int" field.
            TypeTree current;
            TypeTreeBuilder builder(current);
            builder.BeginTransfer("Base", "Base", nullptr, 0);
            int32_t value = 0;
            builder.Transfer(value, "m_Count");
            builder.EndTransfer();
            EXPECT_TRUE(TypeTreesEqual(TypeTreeIterator(&current, 1), count));
        }
    }
}

TEST_F(TypeTrees, MalformedNestedFormsFailCleanly)
{
    // Too deep: 51 nested levels.
    ByteBuilder deep;
    for (int level = 0; level < 51; ++level)
        PutNestedNode(deep, 9, "Node", "node", -1, level, 0, 1, 0, level < 50 ? 1 : 0);
    // Too wide: the count alone is refused before any child is read.
    ByteBuilder wide;
    PutNestedNode(wide, 9, "Base", "Base", -1, 0, 0, 1, 0, 5001);
    ByteBuilder negative;
    PutNestedNode(negative, 9, "Base", "Base", -1, 0, 0, 1, 0, -1);
    // Truncated: a child announced but absent, and a name without its terminator.
    ByteBuilder truncated;
    PutNestedNode(truncated, 9, "Base", "Base", -1, 0, 0, 1, 0, 1);
    ByteBuilder unterminated;
    unterminated.Text("Base", true).Text("Ba", false);

    struct Case
    {
        const char* what;
        const ByteBuilder& bytes;
        bool reportsHeader;
    };
    const Case cases[] = {
        {"deep", deep, true},
        {"wide", wide, true},
        {"negative count", negative, true},
        {"truncated", truncated, false},
        {"unterminated", unterminated, false},
    };
    for (const Case& c : cases) {
        TypeTree tree;
        size_t position = 0;
        ReportCapture capture;
        EXPECT_FALSE(ReadTypeTreeNested(tree, c.bytes.bytes.data(), c.bytes.bytes.size(), position, 9, false))
            << c.what;
        EXPECT_EQ(capture.Contains("Fatal error while reading file. Header is invalid!"), c.reportsHeader) << c.what;
    }

    // Exactly 50 levels is allowed.
    ByteBuilder fifty;
    for (int level = 0; level < 50; ++level)
        PutNestedNode(fifty, 9, "Node", "node", -1, level, 0, 1, 0, level < 49 ? 1 : 0);
    TypeTree tree;
    size_t position = 0;
    EXPECT_TRUE(ReadTypeTreeNested(tree, fifty.bytes.data(), fifty.bytes.size(), position, 9, false));
    EXPECT_EQ(tree.Nodes().size(), 50u);
}
