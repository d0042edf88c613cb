// Container fields of scripts (arrays, lists, references, nested classes and structs) set by name in a
// description, written by the data writer and loaded back by the player's file manager.
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/TransferScriptFields.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Tools/DataWriter/Tests/Scripts/WrittenScriptsFixture.h"
#include "fuzz/ScriptFieldsFuzzClasses.h"

#include <array>
#include <cstdlib>
#include <fstream>

namespace {
constexpr int64_t kPackerScriptPath = 3;
constexpr int64_t kPackerPath = 4;

using Point3 = std::array<float, 3>;

const char* const kPackerFields = R"("counts": [3, -4, 70000], "switches": [true, false, true],
    "route": [ { "x": 1, "y": 2, "z": 3 }, { "x": -1, "y": 0.5, "z": 0 } ], "names": ["first", ""],
    "anchor": { "m_FileID": 0, "m_PathID": 2 },
    "marks": [ { "m_FileID": 0, "m_PathID": 2 }, { "m_FileID": 0, "m_PathID": 0 } ],
    "crate": { "label": "box" },
    "crates": [ { "label": "left", "weight": 7 }, { "label": "right", "weight": -2 } ],
    "slots": [ { "row": 2, "used": true } ])";

std::string DescribePacker(const WrittenFileCase& file, const std::string& fields, const std::string& script = "Packer")
{
    const std::string flags = std::string("\"bigEndian\": ") + (file.bigEndian ? "true" : "false") +
                              ", \"typeTrees\": " + (file.typeTrees ? "true" : "false");
    return "{ " + flags + R"(,
        "objects": [
            { "pathID": 1, "class": "GameObject", "fields": { "m_Name": "Packed", "m_IsActive": true,
              "m_Component": [ { "first": 4, "second": { "m_FileID": 0, "m_PathID": 2 } },
                               { "first": 114, "second": { "m_FileID": 0, "m_PathID": 4 } } ] } },
            { "pathID": 2, "class": "Transform", "fields": { "m_GameObject": { "m_FileID": 0, "m_PathID": 1 } } },
            { "pathID": 3, "class": "MonoScript", "fields": { "m_Name": ")" +
           script + R"(", "m_ClassName": ")" + script + R"(",
              "m_Namespace": "Written", "m_AssemblyName": "WrittenScripts.dll" } },
            { "pathID": 4, "class": "MonoBehaviour", "fields": {
              "m_GameObject": { "m_FileID": 0, "m_PathID": 1 }, "m_Enabled": 1,
              "m_Script": { "m_FileID": 0, "m_PathID": 3 }, )" +
           fields + " } } ] }";
}

ScriptingArraySlot SlotOf(ManagedInstance& instance, const char* name)
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(instance.Class(), name);
    EXPECT_NE(field, nullptr) << name;
    if (!field)
        return {};
    return ScriptArrayFieldAccessor(ScriptInstanceView{true, instance.Instance(), instance.Class()}, field,
                                    static_cast<int32_t>(Mono().mono_field_get_offset(field)))
        .Get();
}

template <typename T> std::vector<T> Elements(ManagedInstance& instance, const char* name)
{
    const ScriptingArraySlot slot = SlotOf(instance, name);
    std::vector<T> values(slot.array ? static_cast<size_t>(slot.count) : 0);
    if (!values.empty())
        std::memcpy(values.data(), ScriptingArrayElements(slot.array), values.size() * sizeof(T));
    return values;
}

MonoObject* ReferenceAt(const ScriptingArraySlot& slot, size_t index)
{
    return LoadScriptingReference(ScriptingArrayElements(slot.array) + index * sizeof(MonoObject*));
}

std::string FieldText(MonoObject* object, const char* name)
{
    if (!object)
        return "<null object>";
    ManagedInstance instance(Mono().mono_object_get_class(object), object);
    return instance.GetString(name);
}

int32_t FieldInt(MonoObject* object, const char* name)
{
    if (!object)
        return -999;
    ManagedInstance instance(Mono().mono_object_get_class(object), object);
    return instance.Get<int32_t>(name);
}
} // namespace

TEST_F(WrittenScriptsTest, ContainerFieldsAreWrittenByNameAndReadBackInEveryForm)
{
    START_HOST();
    for (size_t index = 0; index < std::size(kWrittenFileCases); ++index) {
        const WrittenFileCase& file = kWrittenFileCases[index];
        SCOPED_TRACE(DescribeCase(file));
        const std::string name = "packed" + std::to_string(index) + ".assets";
        std::vector<uint8_t> bytes;
        WriteDescribed(DescribePacker(file, kPackerFields), name, bytes);
        if (HasFatalFailure())
            return;
        ReportLog log;
        m_Manager->LoadFileCompletely(EngineString(name.c_str()));
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        MonoBehaviour* packer = Loaded<MonoBehaviour>(name.c_str(), kPackerPath);
        ASSERT_TRUE(packer && packer->GetInstance());
        ASSERT_EQ(packer->GetClass(), ScriptClass("Packer"));
        ManagedInstance fields(packer->GetClass(), packer->GetInstance());

        EXPECT_EQ(Elements<int32_t>(fields, "counts"), (std::vector<int32_t>{3, -4, 70000}));
        EXPECT_EQ(Elements<uint8_t>(fields, "switches"), (std::vector<uint8_t>{1, 0, 1}));
        EXPECT_EQ(Elements<Point3>(fields, "route"), (std::vector<Point3>{{1, 2, 3}, {-1, 0.5f, 0}}));
        const ScriptingArraySlot names = SlotOf(fields, "names");
        ASSERT_EQ(names.count, 2);
        EXPECT_EQ(ScriptingStringToStdString(reinterpret_cast<MonoString*>(ReferenceAt(names, 0))), "first");
        EXPECT_EQ(ScriptingStringToStdString(reinterpret_cast<MonoString*>(ReferenceAt(names, 1))), "");

        const int transformID = IDOf(name.c_str(), 2);
        MonoObject* anchor = fields.Get<MonoObject*>("anchor");
        ASSERT_NE(anchor, nullptr);
        EXPECT_EQ(ScriptingObjectGetInstanceID(anchor), transformID);
        const ScriptingArraySlot marks = SlotOf(fields, "marks");
        ASSERT_EQ(marks.count, 2);
        EXPECT_EQ(ReferenceAt(marks, 0), anchor);
        EXPECT_EQ(ReferenceAt(marks, 1), nullptr);

        // A member the description leaves out keeps the class's initializer.
        MonoObject* crate = fields.Get<MonoObject*>("crate");
        EXPECT_EQ(FieldText(crate, "label"), "box");
        EXPECT_EQ(FieldInt(crate, "weight"), 1);
        const ScriptingArraySlot crates = SlotOf(fields, "crates");
        ASSERT_EQ(crates.count, 2);
        EXPECT_EQ(FieldText(ReferenceAt(crates, 1), "label"), "right");
        EXPECT_EQ(FieldInt(ReferenceAt(crates, 0), "weight"), 7);
        const ScriptingArraySlot slots = SlotOf(fields, "slots");
        ASSERT_EQ(slots.count, 1);
        int16_t row = 0;
        std::memcpy(&row, ScriptingArrayElements(slots.array), sizeof(row));
        EXPECT_EQ(row, 2);
        EXPECT_EQ(fields.Get<int32_t>("after"), 5);
    }
}

TEST_F(WrittenScriptsTest, ContainerFieldsNameTheMemberTheyRefuse)
{
    START_HOST();
    struct Case
    {
        const char* from;
        const char* to;
        const char* error;
    };
    const Case cases[] = {
        {"[3, -4, 70000]", "[3, \"x\"]", "objects[3].fields.counts[1]: expected an integer"},
        {R"("anchor": { "m_FileID": 0, "m_PathID": 2 })", R"("anchor": { "m_FileID": 0, "m_PathID": 99 })",
         "objects[3].fields.anchor: m_PathID 99 names no object of this file"},
        {R"("marks": [ { "m_FileID": 0, "m_PathID": 2 })", R"("marks": [ { "m_FileID": 0, "m_PathID": 7 })",
         "objects[3].fields.marks[0]: m_PathID 7 names no object of this file"},
        {R"("anchor": { "m_FileID": 0, "m_PathID": 2 })",
         R"("anchor": { "m_FileID": 0, "m_PathID": 2, "missing": true })",
         "objects[3].fields.anchor: m_PathID 2 is marked missing but names an object"},
        {R"("anchor": { "m_FileID": 0, "m_PathID": 2 })",
         R"("anchor": { "m_FileID": 1, "m_PathID": 2, "missing": true })",
         "objects[3].fields.anchor: \"missing\" marks a reference to this file's path ID"},
        {R"("anchor": { "m_FileID": 0, "m_PathID": 2 })", R"("anchor": { "m_FileID": 0, "m_PathID": 9, "missing": 1 })",
         "objects[3].fields.anchor.missing: expected true"},
        {R"("label": "box")", R"("label": 4)", "objects[3].fields.crate.label: expected text"},
        {R"("switches": [true, false, true])", R"("switches": [1])", "objects[3].fields.switches[0]: expected true"},
        {R"("slots": [ { "row": 2, "used": true } ])", R"("slots": { "row": 2 })",
         "objects[3].fields.slots: expected an array"},
    };
    for (const Case& broken : cases) {
        for (bool typeTrees : {false, true}) {
            std::string json = DescribePacker({false, typeTrees}, kPackerFields);
            const size_t at = json.find(broken.from);
            ASSERT_NE(at, std::string::npos) << broken.from;
            json.replace(at, std::strlen(broken.from), broken.to);
            std::vector<uint8_t> bytes;
            std::string error;
            EXPECT_FALSE(WriteSerializedFileFromJson(json, bytes, error, m_Host.get())) << broken.error;
            EXPECT_EQ(error.rfind(broken.error, 0), 0u) << error;
        }
    }
}

// A script field naming another file's object, or a missing one, is stored as given through a stand-in of the
// field's engine class (one derived from it when it is abstract); what no stand-in can stand for is refused.
TEST_F(WrittenScriptsTest, ReferencesToObjectsTheWriterLacksAreStoredAsGiven)
{
    START_HOST();
    const auto reference = [](int fileID, int64_t pathID, const char* more = "") {
        return R"({ "m_FileID": )" + std::to_string(fileID) + R"(, "m_PathID": )" + std::to_string(pathID) + more +
               " }";
    };
    const std::string externals = R"({ "externals": [ { "path": "other.assets" } ], )";
    const auto describe = [&](const std::string& fields) {
        std::string json = DescribePacker({false, true}, fields, "Pointers");
        return externals + json.substr(json.find('{') + 1);
    };
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(
        WriteSerializedFileFromJson(describe("\"anything\": " + reference(1, 5) + ", \"holder\": " + reference(1, 5) +
                                             ", \"place\": " + reference(0, 77, R"(, "missing": true)")),
                                    bytes, error, m_Host.get()))
        << error;
    EXPECT_TRUE(StoresReference(bytes, 1, 5));
    EXPECT_TRUE(StoresReference(bytes, 0, 77));

    struct Case
    {
        std::string fields;
        const char* error;
    };
    const Case cases[] = {
        {"\"walker\": " + reference(1, 5),
         "objects[3].fields.walker: a script field can name an object this file lacks only by an engine class, not "
         "\"Walker\""},
        {"\"holder\": " + reference(1, 5) + ", \"place\": " + reference(1, 5),
         "objects[3].fields.place: another field names the same object as a \"GameObject\", not a \"Transform\""},
    };
    for (const Case& refused : cases) {
        EXPECT_FALSE(WriteSerializedFileFromJson(describe(refused.fields), bytes, error, m_Host.get()));
        EXPECT_EQ(error, refused.error);
    }
}

// Adds the written container script's seeds to fuzz/ScriptFieldsFuzz when ORBEL_WRITE_FUZZ_SEEDS names the folder:
// the mode byte, the class byte, then the component's own fields as loaded, in each byte order.
TEST_F(WrittenScriptsTest, WriteContainerFuzzSeedsWhenAsked)
{
    const char* folder = std::getenv("ORBEL_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    START_HOST();
    std::vector<uint8_t> bytes;
    WriteDescribed(DescribePacker({false, true}, kPackerFields), "seed.assets", bytes);
    if (HasFatalFailure())
        return;
    m_Manager->LoadFileCompletely(EngineString("seed.assets"));
    MonoBehaviour* packer = Loaded<MonoBehaviour>("seed.assets", kPackerPath);
    ASSERT_TRUE(packer && packer->GetInstance());
    const unsigned char selector = ScriptFieldsFuzzSelector("Packer");
    ASSERT_LT(selector, kScriptFieldsFuzzClassCount);
    for (ReadMode mode : kReadModes) {
        Bytes fields(kMemTempAlloc);
        MemoryCacheWriter cache(fields);
        BinaryStreamWriter writer(IsSwapped(mode) ? uint32_t(kSwapByteOrder) : 0u, kMemTempAlloc);
        writer.SetCacheWriter(cache);
        TransferScriptFields(writer, packer->GetInstance(), packer->GetClass(), nullptr);
        ASSERT_TRUE(writer.CompleteWriting());
        std::ofstream out(std::string(folder) + "/datawriter-Packer-" + std::to_string(static_cast<int>(mode)),
                          std::ios::binary);
        const char header[] = {static_cast<char>(mode), static_cast<char>(selector)};
        out.write(header, sizeof(header));
        out.write(reinterpret_cast<const char*>(fields.data()), static_cast<std::streamsize>(fields.size()));
    }
}
