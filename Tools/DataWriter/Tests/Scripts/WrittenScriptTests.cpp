// Script components written by the data writer against compiled scripts, loaded back by the player's file manager.
#include "Tools/DataWriter/Tests/Scripts/WrittenScriptsFixture.h"

#include <cmath>

namespace {
struct Color32Bytes
{
    uint8_t r, g, b, a;
};

void ExpectWalker(ManagedInstance& walker)
{
    EXPECT_FALSE(walker.Get<bool>("running"));
    EXPECT_EQ(walker.Get<uint8_t>("steps"), 200);
    EXPECT_EQ(walker.Get<int32_t>("count"), 42);
    EXPECT_EQ(walker.Get<int64_t>("distance"), -9000000000);
    EXPECT_EQ(walker.Get<float>("speed"), 0.75f);
    EXPECT_EQ(walker.GetString("title"), "described");
    const uint8_t* heading = walker.FieldAddress("heading");
    float xyz[3];
    std::memcpy(xyz, heading, sizeof(xyz));
    EXPECT_EQ(xyz[0], -1.0f);
    EXPECT_EQ(xyz[1], 0.5f);
    EXPECT_EQ(xyz[2], 9.0f);
    EXPECT_EQ(walker.Get<int32_t>("mood"), 0) << "a given value replaces the initializer";
    EXPECT_EQ(walker.Get<double>("precision"), 0.125) << "not given: the initializer";
}

void ExpectLantern(ManagedInstance& lantern)
{
    float glow[4];
    std::memcpy(glow, lantern.FieldAddress("glow"), sizeof(glow));
    EXPECT_EQ(glow[0], 0.125f);
    EXPECT_EQ(glow[1], 1.0f);
    EXPECT_EQ(glow[2], 0.0f);
    EXPECT_EQ(glow[3], 0.5f);
    const Color32Bytes tint = lantern.Get<Color32Bytes>("tint");
    EXPECT_EQ(tint.r, 0x28);
    EXPECT_EQ(tint.g, 0x1E);
    EXPECT_EQ(tint.b, 0x14);
    EXPECT_EQ(tint.a, 0x0A);
    EXPECT_EQ(lantern.GetString("label"), "") << "an empty string reads back empty, not null";
    EXPECT_TRUE(lantern.Get<bool>("lit"));
    EXPECT_EQ(lantern.Get<int32_t>("flickers"), 7) << "not given: the initializer";
    EXPECT_EQ(lantern.Get<int32_t>("mood"), 70000) << "not given: the initializer";
}
} // namespace

// Each component is first reached through its game object's component list, before its script is read: it must
// still bind to its class and read its own fields.
TEST_F(WrittenScriptsTest, ScriptComponentsLoadBoundToTheirClassesWithTheDescribedFields)
{
    START_HOST();
    for (size_t index = 0; index < std::size(kWrittenFileCases); ++index) {
        const WrittenFileCase& file = kWrittenFileCases[index];
        SCOPED_TRACE(DescribeCase(file));
        const std::string name = "scene" + std::to_string(index) + ".assets";
        std::vector<uint8_t> bytes;
        WriteDescribed(DescribeScene(file), name, bytes);
        if (HasFatalFailure())
            return;

        ReportLog log;
        m_Manager->LoadFileCompletely(EngineString(name.c_str()));
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();

        GameObject* gameObject = Loaded<GameObject>(name.c_str(), kGameObjectPath);
        MonoBehaviour* walker = Loaded<MonoBehaviour>(name.c_str(), kWalkerPath);
        MonoBehaviour* lantern = Loaded<MonoBehaviour>(name.c_str(), kLanternPath);
        ASSERT_TRUE(gameObject && walker && lantern);
        EXPECT_EQ(walker->GetGameObjectPtr(), gameObject);
        EXPECT_EQ(lantern->GetGameObjectPtr(), gameObject);
        EXPECT_EQ(walker->GetScript().GetInstanceID(), IDOf(name.c_str(), kWalkerScriptPath));
        ASSERT_EQ(walker->GetClass(), ScriptClass("Walker"));
        ASSERT_EQ(lantern->GetClass(), ScriptClass("Lantern"));
        ASSERT_TRUE(walker->GetInstance() && lantern->GetInstance());
        ManagedInstance walkerFields(walker->GetClass(), walker->GetInstance());
        ManagedInstance lanternFields(lantern->GetClass(), lantern->GetInstance());
        ExpectWalker(walkerFields);
        ExpectLantern(lanternFields);
    }
}

// In a file with trees each script stores its own layout under a type of its own.
TEST_F(WrittenScriptsTest, ScriptComponentsWithScriptTypesAreListedUnderTypesOfTheirOwn)
{
    START_HOST();
    std::vector<uint8_t> bytes;
    WriteDescribed(DescribeScene({false, true}), "typed.assets", bytes);
    if (HasFatalFailure())
        return;
    dynamic_array<uint8_t> data(kMemFile);
    data.assign(bytes.data(), bytes.data() + bytes.size());
    AssetFile* file = AssetFile::Create();
    ASSERT_EQ(file->Open(NewWithLabel<MemoryCacheReader>(kMemFile, data), nullptr, 0), kAssetFileOpened);
    std::vector<int32_t> typeIDs;
    for (const auto& [typeID, type] : file->GetTypes())
        typeIDs.push_back(typeID);
    EXPECT_EQ(typeIDs, (std::vector<int32_t>{-2, -1, 1, 4, 115}));
    for (const SerializedObjectEntry& row : file->GetObjects()) {
        const int32_t expected = row.pathID == kWalkerPath    ? -1
                                 : row.pathID == kLanternPath ? -2
                                                              : static_cast<int32_t>(row.classID);
        EXPECT_EQ(row.typeID, expected) << "path ID " << row.pathID;
    }
    EXPECT_NE(file->GetTypes().at(-1).tree->Nodes().size(), file->GetTypes().at(-2).tree->Nodes().size());
    file->Release();
}

TEST_F(WrittenScriptsTest, ScriptFieldsWithoutAHostNameWhatTheyNeed)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(WriteSerializedFileFromJson(DescribeScene({false, false}), bytes, error));
    EXPECT_EQ(error.rfind("objects[3].fields", 0), 0u) << error;
    EXPECT_NE(error.find(" (a script's own fields need the game's data folder with its assemblies)"), std::string::npos)
        << error;
}

// The assemblies load once per process, so a missing one is its own case.
TEST_F(WrittenScriptsTest, AMissingScriptAssemblyIsRefusedByName)
{
    START_HOST();
    std::string json = DescribeScene({false, false});
    const std::string lanternAssembly = R"("m_ClassName": "Lantern",
              "m_Namespace": "Written", "m_AssemblyName": "WrittenScripts.dll")";
    json.replace(json.find(lanternAssembly), lanternAssembly.size(),
                 R"("m_ClassName": "Lantern", "m_Namespace": "Written", "m_AssemblyName": "Missing.dll")");
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(WriteSerializedFileFromJson(json, bytes, error, m_Host.get()));
    EXPECT_EQ(error, "scripts: the script assembly \"Missing.dll\" could not be loaded from \"" +
                         std::string(m_Folder.Path().c_str()) + "/Managed\"");
}

TEST_F(WrittenScriptsTest, BrokenScriptDescriptionsAreRefusedWithTheirReason)
{
    START_HOST();
    struct Change
    {
        const char* from;
        const char* to;
    };
    struct Case
    {
        std::vector<Change> changes;
        const char* error;
    };
    const char* const kMixedLayouts =
        "path ID 6 stores another layout than the script components before it of its type; give each script its "
        "own script type";
    // Each case changes a piece of the described scene (a file with trees).
    const Case cases[] = {
        {{{R"("m_AssemblyName": "WrittenScripts.dll")", R"("m_AssemblyName": "../x.dll")"}},
         "scripts: the script assembly \"../x.dll\" is not a plain file name"},
        {{{R"("m_ClassName": "Walker")", R"("m_ClassName": "Nobody")"}},
         "objects[3].fields: \"MonoBehaviour\" stores no field \"running\" (its script did not bind to a compiled "
         "class)"},
        {{{R"("count": 42)", R"("count": "many")"}}, "objects[3].fields.count: expected an integer"},
        {{{R"("title": "described")", R"("title": 5)"}}, "objects[3].fields.title: expected text"},
        {{{R"("heading": { "x": -1, "y": 0.5, "z": 9 })", R"("heading": 1)"}}, "objects[3].fields.heading: "},
        {{{R"("steps": 200)", R"("steps": 300)"}}, "objects[3].fields.steps: the value does not fit the field"},
        {{{R"("lit": true)", R"("lit": true, "unknown": 1)"}},
         "objects[5].fields: \"MonoBehaviour\" stores no field \"unknown\""},
        {{{R"("scriptType": 0, )", ""}, {R"("scriptType": 1, )", ""}}, kMixedLayouts},
        {{{R"("scriptType": 1)", R"("scriptType": 0)"}}, kMixedLayouts},
    };
    for (const Case& broken : cases) {
        std::string json = DescribeScene({false, true});
        for (const Change& change : broken.changes) {
            const size_t at = json.find(change.from);
            ASSERT_NE(at, std::string::npos) << change.from;
            json.replace(at, std::strlen(change.from), change.to);
        }
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(WriteSerializedFileFromJson(json, bytes, error, m_Host.get())) << broken.error;
        EXPECT_EQ(error.rfind(broken.error, 0), 0u) << error;
    }
}
