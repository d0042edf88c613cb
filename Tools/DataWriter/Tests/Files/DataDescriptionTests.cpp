#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/Tests/Support/NumberedReferences.h"
#include "Tools/DataWriter/Tests/Support/WrittenFileChecks.h"

#include <string>
#include <vector>

namespace {

template <typename T> T LittleEndianAt(const std::vector<uint8_t>& file, size_t offset)
{
    T value;
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return value;
}

} // namespace

using DataDescription = SerializeTest;

TEST_F(DataDescription, DescribedObjectsAreWrittenWithTheirFieldsAndDefaults)
{
    const std::string json = R"({
        "version": 13, "typeTrees": false, "buildTarget": 19,
        "externals": [ { "path": "shared.assets", "guid": [1, 2, 3, 4] } ],
        "objects": [
            { "pathID": 2, "class": "FlagAsset", "fields": { "m_Name": "flag", "m_Enabled": true },
              "tableClassID": 1 },
            { "pathID": 1, "class": "MixedAsset",
              "fields": { "m_Name": "mixed", "m_Small": 65535, "m_Scale": 1.5, "m_Big": -9000000000,
                          "m_Label": "label", "m_Values": [4, -5], "m_Bytes": [255],
                          "m_Owner": { "m_FileID": 0, "m_PathID": 2 },
                          "m_Plain": { "m_FileID": 1, "m_PathID": 5 },
                          "m_Slots": [ { "weight": 0.25 }, { "target": { "m_FileID": 0, "m_PathID": 1 } } ] } }
        ] })";
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(WriteSerializedFileFromJson(json, file, error)) << error;
    EXPECT_EQ(HeaderField(file, 8), 13u);
    EXPECT_EQ(HeaderField(file, 4), file.size());
    ObjectPtrArray left;
    FindObjectsOfClass(Object::kClassID, left, false);
    EXPECT_TRUE(left.empty()) << "the described objects are gone after writing";

    // Version 13 metadata: version text, target, no-trees byte, 2 types with hashes, 4 ignored bytes, rows.
    size_t position = 20 + std::strlen("5.3.5p8") + 1;
    EXPECT_EQ(LittleEndianAt<int32_t>(file, position), 19);
    position += 4 + 1 + 4 + 2 * (4 + 16) + 4;
    ASSERT_EQ(LittleEndianAt<int32_t>(file, position), 2);
    position += 4;
    EXPECT_EQ(LittleEndianAt<int32_t>(file, position), 1) << "rows in ascending path ID order";
    const uint32_t start = HeaderField(file, 12) + LittleEndianAt<uint32_t>(file, position + 4);
    const uint32_t size = LittleEndianAt<uint32_t>(file, position + 8);
    EXPECT_EQ(LittleEndianAt<int16_t>(file, position + 16), MixedAsset::kClassID);
    // The second row (20 bytes on) names the class it was told to; its type stays the data's own class.
    EXPECT_EQ(LittleEndianAt<int32_t>(file, position + 20), 2);
    EXPECT_EQ(LittleEndianAt<int32_t>(file, position + 20 + 12), FlagAsset::kClassID);
    EXPECT_EQ(LittleEndianAt<int16_t>(file, position + 20 + 16), 1);

    dynamic_array<uint8_t> stored;
    stored.assign(file.data() + start, file.data() + start + size);
    MixedAsset* read = Produce<MixedAsset>();
    SetFileReferenceMapping(&kNumberedReferences);
    EXPECT_TRUE(ReadObjectFromBuffer(*read, stored, kSerializedFileRefs));
    SetFileReferenceMapping(nullptr);
    EXPECT_STREQ(read->GetName(), "mixed");
    EXPECT_EQ(read->m_Small, 65535);
    EXPECT_FALSE(read->m_Flag) << "a default";
    EXPECT_EQ(read->m_Scale, 1.5f);
    EXPECT_EQ(read->m_Big, -9000000000);
    EXPECT_EQ(read->m_Label, "label");
    EXPECT_EQ(AsVector(read->m_Values), (std::vector<int32_t>{4, -5}));
    EXPECT_EQ(AsVector(read->m_Bytes), (std::vector<uint8_t>{255}));
    EXPECT_EQ(read->m_Owner.GetInstanceID(), 2);
    EXPECT_EQ(read->m_Plain.GetInstanceID(), 1005) << "a reference into the first external";
    ASSERT_EQ(read->m_Slots.size(), 2u);
    EXPECT_EQ(read->m_Slots[0].weight, 0.25f);
    EXPECT_EQ(read->m_Slots[0].target.GetInstanceID(), 0);
    EXPECT_EQ(read->m_Slots[1].target.GetInstanceID(), 1);
}

TEST_F(DataDescription, BrokenDescriptionsAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({ "objects": [)", "the description is not valid JSON: "},
        {R"([])", "the description must be a JSON object"},
        {R"({})", "objects: expected an array of objects"},
        {R"({ "objects": [], "extra": 1 })", "unknown member \"extra\""},
        {R"({ "version": 20, "objects": [] })", "format version 20 is not between 2 and 15"},
        {R"({ "version": -1, "objects": [] })", "version: expected an integer from 0 to 4294967295"},
        {R"({ "bigEndian": 1, "objects": [] })", "bigEndian: expected true or false"},
        {R"({ "externals": [ { "guid": [1, 2] } ], "objects": [] })", "externals[0].guid: expected four integers"},
        {R"({ "objects": [ { "class": "MixedAsset" } ] })", "objects[0].\"class\" and \"pathID\" are required"},
        {R"({ "objects": [ { "pathID": 1, "class": "NoSuchClass" } ] })",
         "objects[0].class: \"NoSuchClass\" is not a class that can be created"},
        {R"({ "objects": [ { "pathID": 1, "class": "NamedObject" } ] })",
         "objects[0].class: \"NamedObject\" is not a class that can be created"},
        {R"({ "objects": [ { "pathID": 1, "class": "FlagAsset" }, { "pathID": 1, "class": "FlagAsset" } ] })",
         "objects[1].pathID: 1 is given twice"},
        {R"({ "objects": [ { "pathID": 1, "class": "MixedAsset", "fields": { "m_Small": "x" } } ] })",
         "objects[0].fields.m_Small: expected an integer"},
        {R"({ "objects": [ { "pathID": 1, "class": "MixedAsset", "fields": { "m_Small": 70000 } } ] })",
         "objects[0].fields.m_Small: the value does not fit the field"},
        {R"({ "objects": [ { "pathID": 1, "class": "MixedAsset", "fields": { "m_Flag": 1 } } ] })",
         "objects[0].fields.m_Flag: expected true or false"},
        {R"({ "objects": [ { "pathID": 1, "class": "MixedAsset", "fields": { "m_Label": 3 } } ] })",
         "objects[0].fields.m_Label: expected text"},
        {R"({ "objects": [ { "pathID": 1, "class": "MixedAsset", "fields": { "m_Values": [1, "a"] } } ] })",
         "objects[0].fields.m_Values[1]: expected an integer"},
        {R"({ "objects": [ { "pathID": 1, "class": "MixedAsset", "fields": { "m_Slots": [ { "w": 1 } ] } } ] })",
         "objects[0].fields.m_Slots[0]: \"TargetSlot\" stores no field \"w\""},
        {R"({ "objects": [ { "pathID": 1, "class": "FlagAsset", "tableClassID": 40000 } ] })",
         "objects[0].tableClassID: expected an integer from -32768 to 32767"},
        {R"({ "objects": [ { "pathID": 1, "class": "FlagAsset", "scriptType": 0 } ] })",
         "path ID 1 names script type 0, which was not added"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file{1};
        std::string error;
        EXPECT_FALSE(WriteSerializedFileFromJson(c.json, file, error)) << c.json;
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.json;
        EXPECT_TRUE(file.empty());
        ObjectPtrArray left;
        FindObjectsOfClass(Object::kClassID, left, false);
        EXPECT_TRUE(left.empty()) << c.json;
    }
}
