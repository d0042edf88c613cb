#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"
#include "Tools/DataWriter/Tests/Support/WrittenFileChecks.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Walks metadata in the file's byte order; Align counts from the start of the metadata.
struct MetadataCursor
{
    const std::vector<uint8_t>& file;
    size_t start;
    bool bigEndian;
    size_t position = start;

    template <typename T> T Take()
    {
        uint8_t raw[sizeof(T)];
        for (size_t index = 0; index < sizeof(T); ++index)
            raw[index] = file.at(position + (bigEndian ? sizeof(T) - 1 - index : index));
        position += sizeof(T);
        T value;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    std::string Text()
    {
        std::string text;
        while (file.at(position) != 0)
            text.push_back(static_cast<char>(file[position++]));
        ++position;
        return text;
    }
    // The padding skipped, which must be zeros.
    size_t Align()
    {
        size_t skipped = 0;
        for (; (position - start) % 4 != 0; ++position, ++skipped)
            EXPECT_EQ(file.at(position), 0) << "padding at " << position;
        return skipped;
    }
};

struct ObjectRow
{
    int64_t pathID;
    uint32_t byteStart;
    uint32_t byteSize;
    int32_t typeID;
    int16_t classID;
    int16_t scriptTypeIndex;
    uint8_t stripped;
    size_t paddingBefore;
};

// The object rows of a file without type trees; the cursor is left after them.
std::vector<ObjectRow> TakeObjectRows(MetadataCursor& cursor, uint32_t version)
{
    std::vector<ObjectRow> rows(static_cast<size_t>(cursor.Take<int32_t>()));
    for (ObjectRow& row : rows) {
        row = ObjectRow{};
        row.scriptTypeIndex = -1;
        if (version >= 14) {
            row.paddingBefore = cursor.Align();
            row.pathID = cursor.Take<int64_t>();
        } else {
            row.pathID = cursor.Take<int32_t>();
        }
        row.byteStart = cursor.Take<uint32_t>();
        row.byteSize = cursor.Take<uint32_t>();
        row.typeID = cursor.Take<int32_t>();
        row.classID = cursor.Take<int16_t>();
        if (version <= 10) {
            EXPECT_EQ(cursor.Take<int16_t>(), 0);
        } else {
            row.scriptTypeIndex = cursor.Take<int16_t>();
        }
        if (version >= 15)
            row.stripped = cursor.Take<uint8_t>();
    }
    return rows;
}

// Skips the metadata up to the object table of a file without type trees, checking what it passes.
MetadataCursor MetadataUpToObjects(const std::vector<uint8_t>& file, size_t start, uint32_t version, bool bigEndian,
                                   const std::vector<int32_t>& classIDs)
{
    MetadataCursor cursor{file, start, bigEndian};
    if (version >= 7) {
        EXPECT_EQ(cursor.Text(), "5.3.5p8");
    }
    if (version >= 8) {
        EXPECT_EQ(cursor.Take<int32_t>(), 5);
    }
    if (version >= 13) {
        EXPECT_EQ(cursor.Take<uint8_t>(), 0) << "no type trees";
        EXPECT_EQ(cursor.Take<int32_t>(), static_cast<int32_t>(classIDs.size()));
        for (int32_t classID : classIDs) {
            EXPECT_EQ(cursor.Take<int32_t>(), classID);
            cursor.position += 16; // type hash
        }
    } else {
        EXPECT_EQ(cursor.Take<int32_t>(), 0) << "no types are listed without trees";
    }
    if (version >= 7 && version <= 13) {
        EXPECT_EQ(cursor.Take<uint32_t>(), 0u) << "ignored bytes";
    }
    return cursor;
}

dynamic_array<uint8_t> TransferBytes(Object& object, uint32_t flags)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(WriteObjectToBuffer(object, bytes, kSerializedFileRefs | flags));
    return bytes;
}

std::vector<uint8_t> WriteFile(SerializedFileWriter& writer)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writer.Write(bytes, error)) << error;
    return bytes;
}
} // namespace

class SerializedFileWriting : public SerializeTest
{
protected:
    // Three objects of two classes and three sizes (the odd-length name makes the first unaligned at its end).
    void AddSampleObjects(SerializedFileWriter& writer)
    {
        FlagAsset* flag = Produce<FlagAsset>();
        flag->SetName("abcde");
        flag->m_Count = 0x01020304;
        MixedAsset* mixed = Produce<MixedAsset>();
        mixed->m_Small = 0x0A0B;
        mixed->m_Label.assign(3, 'x');
        for (int value : {1, -2, 3})
            mixed->m_Values.push_back(value);
        FlagAsset* other = Produce<FlagAsset>();
        other->m_Enabled = true;
        writer.AddObject(*other, 9);
        writer.AddObject(*flag, 1);
        writer.AddObject(*mixed, 4);
        m_Samples = {{1, flag}, {4, mixed}, {9, other}};
    }

    std::vector<std::pair<int64_t, Object*>> m_Samples;
};

TEST_F(SerializedFileWriting, HeaderMetadataAndObjectsFollowTheVersionInEitherByteOrder)
{
    for (uint32_t version : {5u, 8u, 9u, 10u, 11u, 13u, 14u, 15u}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (bigEndian ? " big-endian" : " little-endian"));
            SerializedFileOptions options;
            options.version = version;
            options.bigEndian = bigEndian;
            options.typeTrees = false;
            SerializedFileWriter writer(options);
            AddSampleObjects(writer);
            const std::vector<uint8_t> file = WriteFile(writer);
            ASSERT_GE(file.size(), 20u);

            const uint32_t metadataSize = HeaderField(file, 0);
            EXPECT_EQ(HeaderField(file, 4), file.size());
            EXPECT_EQ(HeaderField(file, 8), version);
            const uint32_t dataOffset = HeaderField(file, 12);
            size_t metadataStart = 20;
            if (version >= 9) {
                EXPECT_EQ(file[16], bigEndian ? 1 : 0);
                EXPECT_GE(dataOffset, 20 + metadataSize);
                EXPECT_EQ(dataOffset % 16, 0u);
            } else {
                // The metadata block ends the file and begins with the byte order.
                EXPECT_EQ(dataOffset, 0u);
                EXPECT_EQ(file[16], 0);
                metadataStart = file.size() - metadataSize;
                EXPECT_EQ(file[metadataStart], bigEndian ? 1 : 0);
                ++metadataStart;
            }
            MetadataCursor cursor = MetadataUpToObjects(file, metadataStart, version, bigEndian,
                                                        {FlagAsset::kClassID, MixedAsset::kClassID});
            const std::vector<ObjectRow> rows = TakeObjectRows(cursor, version);
            ASSERT_EQ(rows.size(), 3u);
            size_t areaEnd = 0;
            for (size_t index = 0; index < rows.size(); ++index) {
                const ObjectRow& row = rows[index];
                EXPECT_EQ(row.pathID, m_Samples[index].first) << "ascending path IDs";
                Object& object = *m_Samples[index].second;
                EXPECT_EQ(row.typeID, object.GetClassID());
                EXPECT_EQ(row.classID, object.GetClassID());
                EXPECT_EQ(row.scriptTypeIndex, -1);
                const size_t start = dataOffset + row.byteStart;
                EXPECT_EQ(start % 4, 0u) << "object " << index;
                const dynamic_array<uint8_t> expected =
                    TransferBytes(object, bigEndian ? uint32_t(kSwapByteOrder) : 0u);
                ASSERT_EQ(row.byteSize, expected.size());
                ASSERT_LE(start + row.byteSize, file.size());
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + static_cast<long>(start)))
                    << "object " << index << " holds its class's transfer bytes";
                areaEnd = start + row.byteSize;
            }
            EXPECT_EQ(areaEnd, version >= 9 ? file.size() : file.size() - metadataSize);
            if (version >= 11) {
                EXPECT_EQ(cursor.Take<int32_t>(), 0) << "script types";
            }
            EXPECT_EQ(cursor.Take<int32_t>(), 0) << "externals";
            if (version >= 5) {
                EXPECT_EQ(cursor.Text(), "") << "user information";
            }
            EXPECT_EQ(cursor.position, metadataStart + metadataSize - (version >= 9 ? 0 : 1)) << "metadata end";
        }
    }
}

TEST_F(SerializedFileWriting, Version15AlignsPathIDsAndVersion13StoresThemIn32Bits)
{
    for (uint32_t version : {13u, 15u}) {
        SerializedFileOptions options;
        options.version = version;
        options.typeTrees = false;
        SerializedFileWriter writer(options);
        AddSampleObjects(writer);
        writer.AddExternal(ExternalFile{"library/orbel default resources", {0, 0, 14, 0}, 3});
        const int16_t script = writer.AddScriptType(1, 12000);
        writer.AddObject(*Produce<FlagAsset>(), 12, script, true);
        const std::vector<uint8_t> file = WriteFile(writer);

        MetadataCursor cursor =
            MetadataUpToObjects(file, 20, version, false, {FlagAsset::kClassID, MixedAsset::kClassID});
        const size_t tableStart = cursor.position;
        const std::vector<ObjectRow> rows = TakeObjectRows(cursor, version);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[3].pathID, 12);
        EXPECT_EQ(rows[3].scriptTypeIndex, script);
        if (version == 15) {
            // A row is 25 bytes from its aligned path ID: 3 zero bytes follow its stripped byte.
            for (size_t index = 1; index < rows.size(); ++index)
                EXPECT_EQ(rows[index].paddingBefore, 3u) << "row " << index;
            EXPECT_EQ(rows[3].stripped, 1);
            EXPECT_EQ(rows[0].stripped, 0);
        } else {
            EXPECT_EQ(cursor.position - tableStart, 4 + 4 * 20u) << "20-byte rows, no padding";
        }
        EXPECT_EQ(cursor.Take<int32_t>(), 1);
        EXPECT_EQ(cursor.Take<int32_t>(), 1) << "local file index";
        if (version >= 14) {
            cursor.Align();
            EXPECT_EQ(cursor.Take<int64_t>(), 12000);
        } else {
            EXPECT_EQ(cursor.Take<int32_t>(), 12000);
        }
        EXPECT_EQ(cursor.Take<int32_t>(), 1) << "externals";
        EXPECT_EQ(cursor.Text(), "");
        for (uint32_t word : {0u, 0u, 14u, 0u})
            EXPECT_EQ(cursor.Take<uint32_t>(), word);
        EXPECT_EQ(cursor.Take<int32_t>(), 3);
        EXPECT_EQ(cursor.Text(), "library/orbel default resources");
    }
}

TEST_F(SerializedFileWriting, TypeTreesAreStoredInTheFormOfTheVersion)
{
    struct Case
    {
        uint32_t version;
        bool blob;
    };
    for (const Case& c : {Case{9, false}, Case{10, true}, Case{11, false}, Case{12, true}, Case{15, true}}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::to_string(c.version) + (bigEndian ? " big-endian" : ""));
            SerializedFileOptions options;
            options.version = c.version;
            options.bigEndian = bigEndian;
            SerializedFileWriter writer(options);
            MixedAsset* mixed = Produce<MixedAsset>();
            writer.AddObject(*mixed, 1);
            const std::vector<uint8_t> file = WriteFile(writer);

            MetadataCursor cursor{file, 20, bigEndian};
            cursor.Text();
            cursor.Take<int32_t>();
            if (c.version >= 13) {
                EXPECT_EQ(cursor.Take<uint8_t>(), 1);
            }
            EXPECT_EQ(cursor.Take<int32_t>(), 1);
            EXPECT_EQ(cursor.Take<int32_t>(), MixedAsset::kClassID);
            if (c.version >= 13)
                cursor.position += 16;
            TypeTree stored;
            size_t position = cursor.position;
            ASSERT_TRUE(c.blob ? ReadTypeTreeBlob(stored, file.data(), file.size(), position, bigEndian)
                               : ReadTypeTreeNested(stored, file.data(), file.size(), position,
                                                    static_cast<int>(c.version), bigEndian));
            TypeTree current;
            GenerateTypeTree(*mixed, current, kSerializedFileRefs);
            EXPECT_EQ(DescribeNodes(stored), DescribeNodes(current));
            EXPECT_TRUE(TypeTreesEqual(TypeTreeIterator(&stored, 0), TypeTreeIterator(&current, 0)));
            cursor.position = position;
            if (c.version <= 13) {
                EXPECT_EQ(cursor.Take<uint32_t>(), 0u) << "ignored bytes";
            }
            EXPECT_EQ(cursor.Take<int32_t>(), 1) << "object count";
        }
    }
}

TEST_F(SerializedFileWriting, OutputIsReproducibleWhateverTheOrderObjectsWereAddedIn)
{
    SerializedFileWriter first(SerializedFileOptions{});
    AddSampleObjects(first);
    SerializedFileWriter second(SerializedFileOptions{});
    for (auto it = m_Samples.rbegin(); it != m_Samples.rend(); ++it)
        second.AddObject(*it->second, it->first);
    const std::vector<uint8_t> bytes = WriteFile(first);
    EXPECT_EQ(WriteFile(first), bytes);
    EXPECT_EQ(WriteFile(second), bytes);
}

TEST_F(SerializedFileWriting, ReferencesAreStoredByPathIDOrAsMappedIntoOtherFiles)
{
    SerializedFileOptions options;
    options.typeTrees = false;
    SerializedFileWriter writer(options);
    FlagAsset* target = Produce<FlagAsset>();
    MixedAsset* holder = Produce<MixedAsset>();
    holder->m_Owner.SetInstanceID(target->GetInstanceID());
    holder->m_Plain.SetInstanceID(-12345);
    holder->m_Slots.push_back(TargetSlot{1.0f, PPtr<Object>(-777)});
    writer.AddObject(*target, 2);
    writer.AddObject(*holder, 1);
    writer.MapExternalObject(-12345, 1, 0x123456789);
    writer.AddExternal(ExternalFile{"sharedassets0.assets", {1, 2, 3, 4}, 0});
    const std::vector<uint8_t> file = WriteFile(writer);

    // The references as the binary reader stores them: this file's object, the mapped one, an unknown one.
    MetadataCursor cursor = MetadataUpToObjects(file, 20, 15, false, {FlagAsset::kClassID, MixedAsset::kClassID});
    const std::vector<ObjectRow> rows = TakeObjectRows(cursor, 15);
    ASSERT_EQ(rows.size(), 2u);
    const size_t start = HeaderField(file, 12) + rows[0].byteStart;
    // m_Name, m_Small + m_Flag + padding, m_Scale, m_Big, m_Ratio, m_Label, m_Values, m_Bytes, m_Hash.
    const size_t owner = start + 4 + 4 + 4 + 8 + 8 + 4 + 4 + 4 + 16;
    MetadataCursor data{file, owner, false};
    EXPECT_EQ(data.Take<int32_t>(), 0);
    EXPECT_EQ(data.Take<int64_t>(), 2);
    EXPECT_EQ(data.Take<int32_t>(), 1);
    EXPECT_EQ(data.Take<int64_t>(), 0x123456789);
    EXPECT_EQ(data.Take<int32_t>(), 1) << "one slot";
    data.Take<float>();
    EXPECT_EQ(data.Take<int32_t>(), 0);
    EXPECT_EQ(data.Take<int64_t>(), 0) << "an instance ID neither written nor mapped";
    EXPECT_EQ(data.position, start + rows[0].byteSize);
    EXPECT_EQ(InstalledFileReferenceMapping(), nullptr) << "the writer's mapping is gone after writing";
}

TEST_F(SerializedFileWriting, WhatAVersionCannotStoreIsRefusedWithItsReason)
{
    struct Case
    {
        uint32_t version;
        int64_t pathID;
        int16_t scriptTypeIndex;
        bool addScriptType;
        int64_t secondPathID;
        const char* error;
    };
    const Case cases[] = {
        {16, 1, -1, false, 2, "format version 16 is not between 2 and 15"},
        {1, 1, -1, false, 2, "format version 1 is not between 2 and 15"},
        {15, 7, -1, false, 7, "path ID 7 is given twice"},
        {13, int64_t(1) << 32, -1, false, 2, "path ID 4294967296 needs format version 14 or later"},
        {15, 1, 0, false, 2, "path ID 1 names script type 0, which was not added"},
        {10, 1, -1, true, 2, "script types need format version 11 or later"},
        {3, 1, -1, false, 2, "class 310 pads its data, which format version 3 trees cannot store"},
    };
    for (const Case& c : cases) {
        SerializedFileOptions options;
        options.version = c.version;
        SerializedFileWriter writer(options);
        if (c.addScriptType)
            writer.AddScriptType(0, 1);
        writer.AddObject(*Produce<FlagAsset>(), c.pathID, c.scriptTypeIndex);
        writer.AddObject(*Produce<FlagAsset>(), c.secondPathID);
        std::vector<uint8_t> bytes{1, 2, 3};
        std::string error;
        EXPECT_FALSE(writer.Write(bytes, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(bytes.empty());
    }
}
