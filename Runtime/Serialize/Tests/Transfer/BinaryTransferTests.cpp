#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/BlockListCacheReader.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <map>
#include <string>

namespace {
std::vector<uint8_t> AsBytes(const dynamic_array<uint8_t>& array)
{
    return std::vector<uint8_t>(array.begin(), array.end());
}

void FillMixed(MixedAsset& asset)
{
    asset.SetName("Mixed");
    asset.m_Small = 0x1234;
    asset.m_Flag = true;
    asset.m_Scale = 1.5f;
    asset.m_Big = -0x0102030405060708LL;
    asset.m_Ratio = 0.25;
    asset.m_Label = "abcde";
    asset.m_Values.push_back(7);
    asset.m_Values.push_back(-9);
    asset.m_Bytes.push_back(0xAA);
    asset.m_Bytes.push_back(0xBB);
    asset.m_Bytes.push_back(0xCC);
    for (int index = 0; index < 16; ++index)
        asset.m_Hash.hashData.bytes[index] = static_cast<uint8_t>(index * 16 + 1);
    asset.m_Owner.SetInstanceID(-12);
    asset.m_Plain.SetInstanceID(44);
    asset.m_Slots.push_back(TargetSlot{0.5f, PPtr<Object>(-14)});
}

void ExpectSameMixed(const MixedAsset& a, const MixedAsset& b)
{
    EXPECT_STREQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.m_Small, b.m_Small);
    EXPECT_EQ(a.m_Flag, b.m_Flag);
    EXPECT_EQ(a.m_Scale, b.m_Scale);
    EXPECT_EQ(a.m_Big, b.m_Big);
    EXPECT_EQ(a.m_Ratio, b.m_Ratio);
    EXPECT_EQ(a.m_Label, b.m_Label);
    EXPECT_EQ(AsVector(a.m_Values), AsVector(b.m_Values));
    EXPECT_EQ(AsVector(a.m_Bytes), AsVector(b.m_Bytes));
    EXPECT_EQ(a.m_Hash, b.m_Hash);
    EXPECT_EQ(a.m_Owner, b.m_Owner);
    EXPECT_EQ(a.m_Plain, b.m_Plain);
    EXPECT_EQ(AsVector(a.m_Slots), AsVector(b.m_Slots));
}

// The stored form of FillMixed's values, written by hand in either byte order.
ByteBuilder MixedBytes(bool bigEndian)
{
    ByteBuilder out{bigEndian};
    out.Put(int32_t(5)).Text("Mixed", false).Pad();
    out.Put(uint16_t(0x1234)).Put(uint8_t(1)).Pad();
    out.Put(1.5f).Put(int64_t(-0x0102030405060708LL)).Put(0.25);
    out.Put(int32_t(5)).Text("abcde", false).Pad();
    out.Put(int32_t(2)).Put(int32_t(7)).Put(int32_t(-9));
    out.Put(int32_t(3)).Put(uint8_t(0xAA)).Put(uint8_t(0xBB)).Put(uint8_t(0xCC)).Pad();
    for (int index = 0; index < 16; ++index)
        out.Put(uint8_t(index * 16 + 1));
    out.Put(int32_t(-12)).Put(int64_t(0));
    out.Put(int32_t(44)).Put(int64_t(0));
    out.Put(int32_t(1)).Put(0.5f).Put(int32_t(-14)).Put(int64_t(0));
    return out;
}
} // namespace

using BinaryTransfer = SerializeTest;

TEST_F(BinaryTransfer, NamedObjectWritesLengthTextAndPaddingToFour)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"", {0, 0, 0, 0}},
        {"abc", {3, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"abcd", {4, 0, 0, 0, 'a', 'b', 'c', 'd'}},
        {"Hello", {5, 0, 0, 0, 'H', 'e', 'l', 'l', 'o', 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FlagAsset* asset = Produce<FlagAsset>();
        asset->SetName(c.name);
        asset->m_Enabled = true;
        asset->m_Count = 0x01020304;
        dynamic_array<uint8_t> buffer;
        ASSERT_TRUE(WriteObjectToBuffer(*asset, buffer));
        std::vector<uint8_t> expected = c.bytes;
        expected.insert(expected.end(), {1, 0, 0, 0, 4, 3, 2, 1});
        EXPECT_EQ(AsBytes(buffer), expected) << '"' << c.name << '"';

        FlagAsset* copy = Produce<FlagAsset>();
        ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer));
        EXPECT_STREQ(copy->GetName(), c.name);
        EXPECT_TRUE(copy->m_Enabled);
        EXPECT_EQ(copy->m_Count, 0x01020304);
        // A read name is a text of its own on the label "String" (or the shared empty text).
        if (*c.name) {
            EXPECT_EQ(copy->GetNameString().GetMemoryLabel(), kMemString);
        }
    }
}

TEST_F(BinaryTransfer, AnyNonZeroStoredByteReadsAsTrue)
{
    ByteBuilder bytes;
    bytes.Put(int32_t(0)).Put(uint8_t(2)).Pad().Put(int32_t(6));
    FlagAsset* asset = Produce<FlagAsset>();
    ASSERT_TRUE(ReadObjectFromBuffer(*asset, bytes.Array()));
    uint8_t raw = 0;
    std::memcpy(&raw, &asset->m_Enabled, 1);
    EXPECT_EQ(raw, 1);
    EXPECT_EQ(asset->m_Count, 6);
}

TEST_F(BinaryTransfer, GameManagersStoreNothingButTheirRoot)
{
    TestTimeManager* manager = Produce<TestTimeManager>();
    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*manager, buffer));
    EXPECT_TRUE(buffer.empty());
    TypeTree tree;
    GenerateTypeTree(*manager, tree);
    ASSERT_EQ(tree.Nodes().size(), 1u);
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Name(), "Base");
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Type(), "TimeManager");
}

TEST_F(BinaryTransfer, DelayedCallManagerStoresTheRootOfItsBaseClass)
{
    Object* manager = ProduceObject(DelayedCallManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default);
    ASSERT_NE(manager, nullptr);
    TypeTree tree;
    GenerateTypeTree(*manager, tree);
    ASSERT_EQ(tree.Nodes().size(), 1u);
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Name(), "Base");
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Type(), "GlobalGameManager");
}

TEST_F(BinaryTransfer, EveryFieldKindRoundTripsInBothByteOrders)
{
    MixedAsset* original = Produce<MixedAsset>();
    FillMixed(*original);
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*original, written));
    EXPECT_EQ(AsBytes(written), MixedBytes(false).bytes);
    dynamic_array<uint8_t> writtenSwapped;
    ASSERT_TRUE(WriteObjectToBuffer(*original, writtenSwapped, kSwapByteOrder));
    EXPECT_EQ(AsBytes(writtenSwapped), MixedBytes(true).bytes);

    MixedAsset* native = Produce<MixedAsset>();
    ASSERT_TRUE(ReadObjectFromBuffer(*native, written));
    ExpectSameMixed(*original, *native);

    MixedAsset* swapped = Produce<MixedAsset>();
    ASSERT_TRUE(ReadSwappedObjectFromBuffer(*swapped, MixedBytes(true).Array()));
    ExpectSameMixed(*original, *swapped);
}

TEST_F(BinaryTransfer, StoredLengthsBeyondTheDataAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"longer than the data", {6, 0, 0, 0, 'a', 'b', 'c'}},
        {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'}},
        {"huge", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
        {"cut inside the length", {5, 0}},
    };
    for (const Case& c : cases) {
        FlagAsset* asset = Produce<FlagAsset>();
        asset->SetName("kept");
        asset->m_Count = 77;
        dynamic_array<uint8_t> buffer;
        buffer.assign(c.bytes.data(), c.bytes.data() + c.bytes.size());
        ReportCapture capture;
        EXPECT_FALSE(ReadObjectFromBuffer(*asset, buffer)) << c.what;
        EXPECT_TRUE(capture.Contains("is corrupted! Remove it and launch orbel again!")) << c.what;
        EXPECT_STREQ(asset->GetName(), "kept") << c.what;
        // Fields after the failure read as zero.
        EXPECT_EQ(asset->m_Count, 0) << c.what;
    }

    // An array count larger than the data is refused before anything is allocated.
    MixedAsset* mixed = Produce<MixedAsset>();
    ByteBuilder bytes;
    bytes.Put(int32_t(0)).Put(uint16_t(1)).Put(uint8_t(1)).Pad().Put(1.0f).Put(int64_t(2)).Put(3.0);
    bytes.Put(int32_t(0)).Put(int32_t(0x10000000));
    ReportCapture capture;
    EXPECT_FALSE(ReadObjectFromBuffer(*mixed, bytes.Array()));
    EXPECT_TRUE(mixed->m_Values.empty());
}

namespace {
std::map<std::pair<int, int64_t>, int> g_FileToInstance;
std::map<int, std::pair<int, int64_t>> g_InstanceToFile;

int MapFileReference(int fileID, int64_t pathID)
{
    auto found = g_FileToInstance.find({fileID, pathID});
    return found == g_FileToInstance.end() ? 0 : found->second;
}

void MapInstanceID(int instanceID, int& fileID, int64_t& pathID)
{
    auto found = g_InstanceToFile.find(instanceID);
    if (found != g_InstanceToFile.end()) {
        fileID = found->second.first;
        pathID = found->second.second;
    }
}

const FileReferenceMapping kTestMapping = {&MapFileReference, &MapInstanceID};
} // namespace

TEST_F(BinaryTransfer, ReferencesAreMappedOnlyWithFileReferences)
{
    g_InstanceToFile = {{-12, {0, 5}}, {-14, {2, 0x1122334455LL}}};
    g_FileToInstance = {{{0, 5}, 1002}, {{2, 0x1122334455LL}, 1004}};
    SetFileReferenceMapping(&kTestMapping);

    MixedAsset* original = Produce<MixedAsset>();
    FillMixed(*original);
    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*original, buffer, kSerializedFileRefs));
    // m_Owner is the first reference: after the hash.
    const size_t ownerAt = MixedBytes(false).bytes.size() - 4 - 12 - 4 - 12 - 12;
    int32_t fileID = -1;
    int64_t pathID = -1;
    std::memcpy(&fileID, buffer.data() + ownerAt, 4);
    std::memcpy(&pathID, buffer.data() + ownerAt + 4, 8);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 5);

    MixedAsset* read = Produce<MixedAsset>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, buffer, kSerializedFileRefs));
    EXPECT_EQ(read->m_Owner.GetInstanceID(), 1002);
    EXPECT_EQ(read->m_Slots[0].target.GetInstanceID(), 1004);
    EXPECT_EQ(read->m_Plain.GetInstanceID(), 0) << "an unmapped instance ID is stored as no reference";

    // Without the flag the raw instance ID crosses a memory write and read unchanged.
    dynamic_array<uint8_t> raw;
    ASSERT_TRUE(WriteObjectToBuffer(*original, raw));
    MixedAsset* rawRead = Produce<MixedAsset>();
    ASSERT_TRUE(ReadObjectFromBuffer(*rawRead, raw));
    EXPECT_EQ(rawRead->m_Owner.GetInstanceID(), -12);
    SetFileReferenceMapping(nullptr);
}

namespace {
struct ReferenceList
{
    static const char* GetTypeString() { return "ReferenceList"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(references, "references");
        transfer.Transfer(after, "after");
    }
    dynamic_array<PPtr<Object>> references;
    int32_t after = 0;
};

std::vector<std::pair<int, int64_t>> g_ListedReferences;
int g_ListCalls = 0;

void MapReferenceList(const int32_t* fileIDs, const int64_t* pathIDs, size_t count, int* instanceIDs)
{
    ++g_ListCalls;
    for (size_t at = 0; at < count; ++at) {
        g_ListedReferences.push_back({fileIDs[at], pathIDs[at]});
        instanceIDs[at] = MapFileReference(fileIDs[at], pathIDs[at]);
    }
}

const FileReferenceMapping kListMapping = {&MapFileReference, &MapInstanceID, nullptr, &MapReferenceList};
} // namespace

// A stored array of references is mapped as one list where the mapping offers it, one by one where not, with
// the same instance IDs; the fields after it still line up.
TEST_F(BinaryTransfer, ReferenceArraysAreMappedAsOneList)
{
    g_InstanceToFile = {{-12, {0, 5}}, {-14, {2, 7}}};
    g_FileToInstance = {{{0, 5}, 1002}, {{2, 7}, 1004}};
    ReferenceList written;
    for (int instanceID : {-12, -14, -99, -12})
        written.references.push_back(PPtr<Object>(instanceID));
    written.after = 77;
    dynamic_array<uint8_t> buffer;
    SetFileReferenceMapping(&kTestMapping);
    {
        MemoryCacheWriter cache(buffer);
        BinaryStreamWriter writer(kSerializedFileRefs);
        writer.SetCacheWriter(cache);
        writer.Transfer(written, "Base");
        writer.CompleteWriting();
    }
    for (const FileReferenceMapping* mapping : {&kListMapping, &kTestMapping}) {
        SetFileReferenceMapping(mapping);
        g_ListedReferences.clear();
        g_ListCalls = 0;
        MemoryCacheReader cache(buffer);
        BinaryStreamReader reader(kSerializedFileRefs);
        reader.GetCache().InitRead(cache, 0, buffer.size());
        ReferenceList read;
        reader.Transfer(read, "Base");
        std::vector<int> ids;
        for (const PPtr<Object>& reference : read.references)
            ids.push_back(reference.GetInstanceID());
        EXPECT_EQ(ids, (std::vector<int>{1002, 1004, 0, 1002}));
        EXPECT_EQ(read.after, 77);
        EXPECT_EQ(g_ListCalls, mapping == &kListMapping ? 1 : 0);
        if (mapping == &kListMapping) {
            EXPECT_EQ(g_ListedReferences, (std::vector<std::pair<int, int64_t>>{{0, 5}, {2, 7}, {0, 0}, {0, 5}}));
        }
    }
    SetFileReferenceMapping(nullptr);
}

namespace {
// Raw bytes of a known size between two plain fields.
struct RawBlock
{
    static const char* GetTypeString() { return "RawBlock"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        uint32_t size = static_cast<uint32_t>(bytes.size());
        transfer.TransferTypelessDataSize("m_Data", size);
        if (TransferFunction::kIsReading)
            bytes.resize_initialized(size);
        transfer.TransferTypelessData(size, bytes.size() ? bytes.data() : nullptr);
        transfer.Transfer(after, "after");
    }
    dynamic_array<uint8_t> bytes;
    int32_t after = 0;
};
} // namespace

TEST_F(BinaryTransfer, TypelessDataIsSizedAndPaddedInEveryMode)
{
    RawBlock block;
    for (uint8_t value : {1, 2, 3, 4, 5})
        block.bytes.push_back(value);
    block.after = 9;
    dynamic_array<uint8_t> buffer;
    {
        MemoryCacheWriter cache(buffer);
        BinaryStreamWriter writer(0);
        writer.SetCacheWriter(cache);
        writer.Transfer(block, "Base");
        writer.CompleteWriting();
    }
    EXPECT_EQ(AsBytes(buffer), (std::vector<uint8_t>{5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 9, 0, 0, 0}));

    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.Transfer(block, "Base");
    TypeTreeIterator data = TypeTreeIterator(&tree, 0).FindChildByPath("m_Data");
    EXPECT_STREQ(data.Type(), "TypelessData");
    EXPECT_EQ(data.Node().m_IsArray, 1);
    EXPECT_EQ(data.Node().m_MetaFlag, kAlignBytesFlag);
    EXPECT_STREQ(data.FindChildByPath("data").Type(), "UInt8");
    EXPECT_TRUE(builder.HasTypelessData());

    MemoryCacheReader cache(buffer);
    BinaryStreamReader binary(0);
    binary.GetCache().InitRead(cache, 0, buffer.size());
    RawBlock fromBinary;
    binary.Transfer(fromBinary, "Base");
    TypeTreeReader stored(0);
    stored.Setup(TypeTreeIterator(&tree, 0), 0, buffer.size());
    stored.GetCache().InitRead(cache, 0, buffer.size());
    RawBlock fromTree;
    stored.Transfer(fromTree, "Base");
    for (const RawBlock* read : {&fromBinary, &fromTree}) {
        EXPECT_EQ(AsVector(read->bytes), AsVector(block.bytes));
        EXPECT_EQ(read->after, 9);
    }
}

TEST_F(BinaryTransfer, StreamingInfoIsOffsetSizePathAndPadding)
{
    StreamingInfo info;
    info.offset = 0x100;
    info.size = 0x2000;
    info.path = "archive:/bundle/bundle.resS";
    dynamic_array<uint8_t> buffer;
    {
        MemoryCacheWriter cache(buffer);
        BinaryStreamWriter writer(0);
        writer.SetCacheWriter(cache);
        writer.Transfer(info, "m_StreamData");
        writer.CompleteWriting();
    }
    ByteBuilder expected;
    expected.Put(uint32_t(0x100))
        .Put(uint32_t(0x2000))
        .Put(int32_t(27))
        .Text("archive:/bundle/bundle.resS", false)
        .Pad();
    EXPECT_EQ(AsBytes(buffer), expected.bytes);

    ByteBuilder big{true};
    big.Put(uint32_t(0x100)).Put(uint32_t(0x2000)).Put(int32_t(27)).Text("archive:/bundle/bundle.resS", false).Pad();
    const dynamic_array<uint8_t> bigBytes = big.Array();
    MemoryCacheReader cache(bigBytes);
    SwappedBinaryStreamReader reader(kSwapByteOrder);
    reader.GetCache().InitRead(cache, 0, bigBytes.size());
    StreamingInfo read;
    reader.Transfer(read, "m_StreamData");
    EXPECT_EQ(read.offset, 0x100u);
    EXPECT_EQ(read.size, 0x2000u);
    EXPECT_EQ(read.path, info.path);
    EXPECT_EQ(reader.GetCache().GetPosition(), bigBytes.size());

    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.Transfer(info, "m_StreamData");
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "StreamingInfo");
    EXPECT_EQ(root.Node().m_MetaFlag, kAnyChildAlignsFlag);
    EXPECT_STREQ(root.FindChildByPath("offset").Type(), "unsigned int");
    EXPECT_EQ(root.FindChildByPath("path").Node().m_MetaFlag, kAlignBytesFlag);
    EXPECT_EQ(root.FindChildByPath("path.Array").Node().m_MetaFlag, 1u);
}

// Number arrays are read as one block; spread over many small blocks of the cache (head, whole blocks read
// directly, tail), they read back the same in both byte orders.
TEST_F(BinaryTransfer, NumberArraysAcrossManyBlocksReadInBothByteOrders)
{
    constexpr size_t kBlockSize = 8;
    dynamic_array<float> floats;
    dynamic_array<int16_t> shorts;
    for (int index = 0; index < 37; ++index) {
        floats.push_back(float(index) * 1.25f - 7.0f);
        shorts.push_back(int16_t(index * 977 - 20000));
    }
    for (bool bigEndian : {false, true}) {
        ByteBuilder stored{bigEndian};
        stored.Put(int32_t(floats.size()));
        for (float value : floats)
            stored.Put(value);
        stored.Put(int32_t(shorts.size()));
        for (int16_t value : shorts)
            stored.Put(value);
        std::vector<uint8_t> bytes = stored.bytes;
        bytes.resize((bytes.size() + kBlockSize - 1) / kBlockSize * kBlockSize);
        std::vector<uint8_t*> blocks;
        for (size_t start = 0; start < bytes.size(); start += kBlockSize)
            blocks.push_back(bytes.data() + start);
        BlockListCacheReader cache(blocks.data(), blocks.size(), kBlockSize, stored.bytes.size());
        dynamic_array<float> readFloats;
        dynamic_array<int16_t> readShorts;
        size_t end = 0;
        if (bigEndian) {
            SwappedBinaryStreamReader reader(kSwapByteOrder);
            reader.GetCache().InitRead(cache, 0, stored.bytes.size());
            reader.Transfer(readFloats, "floats");
            reader.Transfer(readShorts, "shorts");
            end = reader.GetCache().End();
        } else {
            BinaryStreamReader reader(0);
            reader.GetCache().InitRead(cache, 0, stored.bytes.size());
            reader.Transfer(readFloats, "floats");
            reader.Transfer(readShorts, "shorts");
            end = reader.GetCache().End();
        }
        EXPECT_EQ(end, stored.bytes.size()) << bigEndian;
        EXPECT_EQ(AsVector(readFloats), AsVector(floats)) << bigEndian;
        EXPECT_EQ(AsVector(readShorts), AsVector(shorts)) << bigEndian;
    }
}
