#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/DerivedFieldRenames.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <functional>
#include <string>

namespace {
void DescribeName(TypeTreeBuilder& builder)
{
    EngineString name;
    builder.Transfer(name, "m_Name");
    builder.Align();
}
} // namespace

using TypeTreeReading = SerializeTest;

TEST_F(TypeTreeReading, ReadsItsOwnLayoutLikeTheBinaryReader)
{
    MixedAsset* original = Produce<MixedAsset>();
    original->SetName("Mixed");
    original->m_Small = 7;
    original->m_Flag = true;
    original->m_Scale = 2.5f;
    original->m_Big = -5;
    original->m_Ratio = 0.125;
    original->m_Label = "label text";
    for (int value : {3, 1, 4})
        original->m_Values.push_back(value);
    original->m_Bytes.push_back(9);
    original->m_Hash.hashData.bytes[15] = 0xEE;
    original->m_Owner.SetInstanceID(-30);
    for (int index = 0; index < 7; ++index)
        original->m_Slots.push_back(TargetSlot{float(index), PPtr<Object>(-2 * index)});
    TypeTree tree;
    GenerateTypeTree(*original, tree);
    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*original, buffer));

    MixedAsset* read = Produce<MixedAsset>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, buffer));
    EXPECT_STREQ(read->GetName(), "Mixed");
    EXPECT_EQ(read->m_Small, 7);
    EXPECT_TRUE(read->m_Flag);
    EXPECT_EQ(read->m_Scale, 2.5f);
    EXPECT_EQ(read->m_Big, -5);
    EXPECT_EQ(read->m_Ratio, 0.125);
    EXPECT_EQ(read->m_Label, "label text");
    EXPECT_EQ(AsVector(read->m_Values), (std::vector<int>{3, 1, 4}));
    EXPECT_EQ(AsVector(read->m_Bytes), (std::vector<uint8_t>{9}));
    EXPECT_EQ(read->m_Hash, original->m_Hash);
    EXPECT_EQ(read->m_Owner.GetInstanceID(), -30);
    EXPECT_EQ(AsVector(read->m_Slots), AsVector(original->m_Slots));
}

TEST_F(TypeTreeReading, ConvertsStoredTypesFindsFieldsInAnyOrderAndKeepsUnconvertibleOnes)
{
    // Stored: m_Count as "SInt16" -2, then an unknown field, then m_Enabled as "int" 5, then m_Name.
    const TypeTree stored = StoredTree("FlagAsset", [](TypeTreeBuilder& b) {
        int16_t count = 0;
        int64_t unknown = 0;
        int32_t enabled = 0;
        b.Transfer(count, "m_Count");
        b.Transfer(unknown, "m_Unknown");
        b.Transfer(enabled, "m_Enabled");
        DescribeName(b);
    });
    ByteBuilder bytes;
    bytes.Put(int16_t(-2)).Put(int64_t(99)).Put(int32_t(5)).Put(int32_t(3)).Text("old", false).Pad();

    FlagAsset* asset = Produce<FlagAsset>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*asset, stored, bytes.Array()));
    EXPECT_STREQ(asset->GetName(), "old");
    EXPECT_TRUE(asset->m_Enabled);
    EXPECT_EQ(asset->m_Count, -2);
}

namespace {
// Reads "m_Value" stored at the given type and bytes as Requested, then "m_After" ("int" 0x55) behind it.
template <typename Requested>
Requested ReadConverted(const char* storedType, const std::vector<uint8_t>& bytes, Requested initial, int32_t& after)
{
    TypeTree stored;
    {
        TypeTreeBuilder b(stored);
        b.BeginTransfer("Base", "Holder", nullptr, 0);
        b.BeginTransfer("m_Value", storedType, nullptr, 0);
        stored.Nodes()[1].m_ByteSize = static_cast<int32_t>(bytes.size());
        b.EndTransfer();
        int32_t afterField = 0;
        b.Transfer(afterField, "m_After");
        b.EndTransfer();
    }
    dynamic_array<uint8_t> buffer;
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    for (uint8_t byte : {0x55, 0, 0, 0})
        buffer.push_back(byte);
    MemoryCacheReader cache(buffer);
    TypeTreeReader reader(0);
    reader.Setup(TypeTreeIterator(&stored, 0), 0, buffer.size());
    reader.GetCache().InitRead(cache, 0, buffer.size());
    Requested value = initial;
    after = 0;
    if (reader.BeginTransfer("Base", "Holder", nullptr, false) == TypeTreeReader::kSameType) {
        reader.Transfer(value, "m_Value");
        reader.Transfer(after, "m_After");
        reader.EndTransfer();
    }
    return value;
}
} // namespace

TEST_F(TypeTreeReading, ConvertersFollowTheStoredSignednessAndComeFromTheRegisteredTable)
{
    struct Case
    {
        const char* storedType;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    const Case cases[] = {
        {"SInt16", {0xFE, 0xFF}, 0xFFFFFFFEu},
        {"UInt16", {0xFE, 0xFF}, 0x0000FFFEu},
        {"SInt8", {0x80}, 0xFFFFFF80u},
        {"bool", {1}, 1u},
        {"UInt64", {1, 2, 3, 4, 5, 6, 7, 8}, 0x04030201u},
        {"SInt64", {1, 0, 0, 0, 0, 0, 0, 0}, 0xABCDu}, // no converter: unchanged
        {"float", {0, 0, 0x80, 0x3F}, 0xABCDu},        // no float to integer converter
    };
    for (const Case& c : cases) {
        int32_t after = 0;
        EXPECT_EQ(ReadConverted<uint32_t>(c.storedType, c.bytes, 0xABCDu, after), c.expected) << c.storedType;
        EXPECT_EQ(after, 0x55) << "the field behind a " << c.storedType;
    }
    int32_t after = 0;
    EXPECT_EQ(ReadConverted<float>("int", {7, 0, 0, 0}, -1.0f, after), 7.0f);
    EXPECT_EQ(ReadConverted<int32_t>("SInt64", {9, 0, 0, 0, 0, 0, 0, 0}, 3, after), 3);
    EXPECT_EQ(after, 0x55);
    EXPECT_EQ(GetConverterRegistry().Count(), 75u);
    EXPECT_EQ(FindConverter("unsigned int", "float"), nullptr);
    EXPECT_EQ(FindConverter("char", "int"), nullptr);

    // Emptied, nothing converts; a converter registered later is found by its two type names.
    ClearConverters();
    EXPECT_EQ(ReadConverted<float>("int", {7, 0, 0, 0}, -1.0f, after), -1.0f);
    RegisterConverter("int", "float", &ConvertStoredValue<int32_t, float>);
    EXPECT_EQ(ReadConverted<float>("int", {7, 0, 0, 0}, -1.0f, after), 7.0f);
    EXPECT_EQ(FindConverter("int", "double"), nullptr);
}

TEST_F(TypeTreeReading, AbsentFieldsKeepTheirValuesAndOldNamesNeedARegistration)
{
    const TypeTree stored = StoredTree("FlagAsset", [](TypeTreeBuilder& b) {
        int32_t count = 0;
        b.Transfer(count, "m_OldCount");
    });
    ByteBuilder bytes;
    bytes.Put(int32_t(41));

    FlagAsset* asset = Produce<FlagAsset>();
    asset->SetName("default");
    asset->m_Count = 1;
    ASSERT_TRUE(ReadObjectWithTypeTree(*asset, stored, bytes.Array()));
    EXPECT_EQ(asset->m_Count, 1);
    EXPECT_STREQ(asset->GetName(), "default");

    // A rename of another type does not apply; one for the reader alone does.
    RegisterRenamedField("MixedAsset", "m_Count", "m_OldCount");
    ASSERT_TRUE(ReadObjectWithTypeTree(*asset, stored, bytes.Array()));
    EXPECT_EQ(asset->m_Count, 1);
    RenamedFieldRegistry readerRenames;
    readerRenames.Add("FlagAsset", "m_Count", "m_OldCount");
    {
        dynamic_array<uint8_t> buffer = bytes.Array();
        MemoryCacheReader cache(buffer);
        TypeTreeReader reader(0);
        reader.Setup(TypeTreeIterator(&stored, 0), 0, buffer.size());
        reader.SetReaderRenames(&readerRenames);
        reader.GetCache().InitRead(cache, 0, buffer.size());
        asset->VirtualTransferTypeTreeRead(reader);
        EXPECT_EQ(asset->m_Count, 41);
    }

    // Registered for a base class: every concrete derived class takes it.
    asset->m_Count = 1;
    GetRenamedFieldRegistry().Clear();
    RegisterRenamedFieldForDerived("NamedObject", "m_Count", "m_OldCount");
    ASSERT_TRUE(ReadObjectWithTypeTree(*asset, stored, bytes.Array()));
    EXPECT_EQ(asset->m_Count, 41);
    EXPECT_NE(GetRenamedFieldRegistry().FindOldNames("MixedAsset", "m_Count"), nullptr);
    EXPECT_EQ(GetRenamedFieldRegistry().FindOldNames("NamedObject", "m_Count"), nullptr) << "abstract";
    GetRenamedFieldRegistry().Clear();
}

namespace {
// An element as an older layout stored it: a text between the fields, so elements differ in size.
struct StoredKey
{
    static const char* GetTypeString() { return "Key"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(tag, "tag");
        transfer.Align();
        transfer.Transfer(value, "value");
    }
    float time = 0;
    EngineString tag;
    int32_t value = 0;
};

struct Key
{
    static const char* GetTypeString() { return "Key"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(time, "time");
    }
    float time = 0;
    int32_t value = 0;
};
} // namespace

TEST_F(TypeTreeReading, ArraysOfVariableElementsAreWalkedElementByElement)
{
    TypeTree stored;
    {
        TypeTreeBuilder b(stored);
        b.BeginTransfer("Base", "KeyList", nullptr, 0);
        b.BeginTransfer("m_Keys", "vector", nullptr, 0);
        b.BeginArrayTransfer("Array", "Array", nullptr, 0);
        StoredKey element;
        b.Transfer(element, "data");
        b.EndArrayTransfer();
        b.EndTransfer();
        b.EndTransfer();
    }
    ByteBuilder bytes;
    bytes.Put(int32_t(7));
    for (int index = 0; index < 7; ++index) {
        const std::string tag(static_cast<size_t>(index), 't');
        bytes.Put(float(index)).Put(int32_t(index)).Text(tag.c_str(), false).Pad().Put(int32_t(index * 10));
    }
    const dynamic_array<uint8_t> buffer = bytes.Array();
    MemoryCacheReader cache(buffer);
    TypeTreeReader reader(0);
    reader.Setup(TypeTreeIterator(&stored, 0), 0, buffer.size());
    reader.GetCache().InitRead(cache, 0, buffer.size());
    ASSERT_EQ(reader.BeginTransfer("Base", "KeyList", nullptr, false), TypeTreeReader::kSameType);
    dynamic_array<Key> keys;
    reader.Transfer(keys, "m_Keys");
    reader.EndTransfer();
    ASSERT_EQ(keys.size(), 7u);
    for (int index = 0; index < 7; ++index) {
        EXPECT_EQ(keys[static_cast<size_t>(index)].time, float(index));
        EXPECT_EQ(keys[static_cast<size_t>(index)].value, index * 10);
    }
    EXPECT_FALSE(reader.GetCache().IsOutOfBounds());
}

TEST_F(TypeTreeReading, StoredHashesReadPresentBytesAndConvertWiderOnes)
{
    TypeTree stored;
    ByteBuilder bytes;
    {
        TypeTreeBuilder b(stored);
        b.BeginTransfer("Base", "Hash128", nullptr, 0);
        // Bytes 0 and 2 stored as "int", byte 1 missing.
        int32_t value = 0;
        b.Transfer(value, "bytes[0]");
        b.Transfer(value, "bytes[2]");
        b.EndTransfer();
    }
    bytes.Put(int32_t(0x1AB)).Put(int32_t(0x2CD));

    dynamic_array<uint8_t> buffer = bytes.Array();
    MemoryCacheReader cache(buffer);
    TypeTreeReader reader(0);
    reader.Setup(TypeTreeIterator(&stored, 0), 0, buffer.size());
    reader.GetCache().InitRead(cache, 0, buffer.size());
    Hash128 hash;
    hash.hashData.bytes[1] = 0x77;
    reader.Transfer(hash, "Base");
    EXPECT_EQ(hash.hashData.bytes[0], 0xAB);
    EXPECT_EQ(hash.hashData.bytes[1], 0x77);
    EXPECT_EQ(hash.hashData.bytes[2], 0xCD);
}

TEST_F(TypeTreeReading, SwappedDataAndCorruptCountsAreHandled)
{
    const TypeTree stored = StoredTree("MixedAsset", [](TypeTreeBuilder& b) {
        DescribeName(b);
        dynamic_array<int32_t> values;
        b.Transfer(values, "m_Values");
        uint16_t small = 0;
        b.Transfer(small, "m_Small");
    });
    ByteBuilder big{true};
    big.Put(int32_t(2))
        .Text("be", false)
        .Pad()
        .Put(int32_t(2))
        .Put(int32_t(10))
        .Put(int32_t(-20))
        .Put(uint16_t(0x1234));
    MixedAsset* asset = Produce<MixedAsset>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*asset, stored, big.Array(), kSwapByteOrder));
    EXPECT_STREQ(asset->GetName(), "be");
    EXPECT_EQ(AsVector(asset->m_Values), (std::vector<int>{10, -20}));
    EXPECT_EQ(asset->m_Small, 0x1234);

    // A count far beyond the data: the array is left alone and the later field reads from the corrupt stream
    // as zero with one report.
    ByteBuilder corrupt;
    corrupt.Put(int32_t(0)).Put(int32_t(0x7FFFFFFF)).Put(int32_t(1)).Put(uint16_t(5));
    MixedAsset* other = Produce<MixedAsset>();
    other->m_Small = 3;
    ReportCapture capture;
    EXPECT_FALSE(ReadObjectWithTypeTree(*other, stored, corrupt.Array()));
    EXPECT_TRUE(other->m_Values.empty());
    EXPECT_TRUE(capture.Contains("[Position out of bounds!]"));
}
