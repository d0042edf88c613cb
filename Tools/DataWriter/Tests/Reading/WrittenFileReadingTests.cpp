#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <string>
#include <vector>

// Files made by the data writer, opened and read by the player's reader: two separate implementations of the
// same layout checked against each other.
namespace {
constexpr int64_t kFlagPath = 1;
constexpr int64_t kMixedPath = 4;
constexpr int64_t kPairPath = 7;
constexpr int64_t kBehaviourPath = 9;

struct WrittenCase
{
    uint32_t version;
    bool bigEndian;
    bool typeTrees;
};

std::string Describe(const WrittenCase& file)
{
    return "version " + std::to_string(file.version) + (file.bigEndian ? " big-endian" : " little-endian") +
           (file.typeTrees ? " with trees" : " without trees");
}

// Every readable combination: versions 9 to 15 in both byte orders with and without trees; older versions
// keep their metadata at the end. Without trees a file needs the engine version string (version 7 on); the
// writer refuses version 3 trees for classes that pad.
std::vector<WrittenCase> ReadableCases()
{
    std::vector<WrittenCase> cases;
    for (uint32_t version = 2; version <= kCurrentSerializedFileVersion; ++version)
        for (bool bigEndian : {false, true})
            for (bool typeTrees : {false, true})
                if (typeTrees ? version != 3 : version >= kVersionEngineVersionString)
                    cases.push_back({version, bigEndian, typeTrees});
    return cases;
}
} // namespace

class WrittenFileReading : public AssetFileTest
{
protected:
    // A named flag, a value of every binary kind, a stripped pair and, where the file can name its script,
    // a script behaviour whose script is the pair.
    std::vector<uint8_t> WriteSamples(const WrittenCase& file)
    {
        SerializedFileOptions options;
        options.version = file.version;
        options.bigEndian = file.bigEndian;
        options.typeTrees = file.typeTrees;
        SerializedFileWriter writer(options);

        m_Flag = Produce<FlagAsset>();
        m_Flag->SetName("abcde");
        m_Flag->m_Enabled = true;
        m_Flag->m_Count = -0x01020304;
        m_Mixed = Produce<MixedAsset>();
        m_Mixed->SetName("mixed");
        m_Mixed->m_Small = 0xFFFE;
        m_Mixed->m_Flag = true;
        m_Mixed->m_Scale = -1.5f;
        m_Mixed->m_Big = -0x0102030405060708;
        m_Mixed->m_Ratio = 0.25;
        m_Mixed->m_Label.assign("odd");
        for (int value : {1, -2, 3})
            m_Mixed->m_Values.push_back(value);
        for (uint8_t value : {7, 8, 9, 10, 11})
            m_Mixed->m_Bytes.push_back(value);
        m_Mixed->m_Hash.hashData.u32[0] = 0xA1B2C3D4;
        m_Mixed->m_Slots.push_back(TargetSlot{2.5f, PPtr<Object>()});
        m_Pair = Produce<PairAsset>();
        m_Pair->m_First = 0x7FFFFFFF;
        m_Pair->m_Second = -7;
        writer.AddObject(*m_Mixed, kMixedPath);
        writer.AddObject(*m_Pair, kPairPath, -1, true);
        writer.AddObject(*m_Flag, kFlagPath);
        // Before version 11 the script type comes from the behaviour's data at the offset its tree gives.
        m_WithBehaviour = file.version > kLastVersionWithoutScriptTypes || file.typeTrees;
        if (m_WithBehaviour) {
            m_Behaviour = Produce<TestScriptBehaviour>();
            m_Behaviour->m_Script = PPtr<Object>(m_Pair->GetInstanceID());
            m_Behaviour->m_Speed = 42;
            const int16_t script =
                file.version > kLastVersionWithoutScriptTypes ? writer.AddScriptType(0, kPairPath) : int16_t(-1);
            writer.AddObject(*m_Behaviour, kBehaviourPath, script);
        }
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(writer.Write(bytes, error)) << error;
        return bytes;
    }

    FlagAsset* m_Flag = nullptr;
    MixedAsset* m_Mixed = nullptr;
    PairAsset* m_Pair = nullptr;
    TestScriptBehaviour* m_Behaviour = nullptr;
    bool m_WithBehaviour = false;
};

TEST_F(WrittenFileReading, EveryVersionByteOrderAndTreeChoiceGivesBackTheObjectsWritten)
{
    for (const WrittenCase& file : ReadableCases()) {
        SCOPED_TRACE(Describe(file));
        ASSERT_EQ(Open(WriteSamples(file)), kAssetFileOpened);
        EXPECT_EQ(m_File->GetVersion(), file.version);
        EXPECT_EQ(m_File->IsBigEndian(), file.bigEndian);
        EXPECT_EQ(m_File->HasTypeTrees(), file.typeTrees);

        const auto& rows = m_File->GetObjects();
        std::vector<int64_t> expectedPaths = {kFlagPath, kMixedPath, kPairPath};
        if (m_WithBehaviour)
            expectedPaths.push_back(kBehaviourPath);
        ASSERT_EQ(rows.size(), expectedPaths.size());
        for (size_t index = 0; index < rows.size(); ++index) {
            EXPECT_EQ(rows[index].pathID, expectedPaths[index]);
            EXPECT_EQ(rows[index].byteStart % kSerializedObjectAlignment, 0u);
            EXPECT_EQ(rows[index].stripped, rows[index].pathID == kPairPath && file.version >= kVersionStrippedObjects);
        }

        Object* originals[] = {m_Flag, m_Mixed, m_Pair};
        FlagAsset* flag = Read<FlagAsset>(kFlagPath);
        MixedAsset* mixed = Read<MixedAsset>(kMixedPath);
        bool usedTreeReader = true;
        PairAsset* pair = Read<PairAsset>(kPairPath, &usedTreeReader);
        EXPECT_FALSE(usedTreeReader) << "the written tree is the current layout";
        Object* read[] = {flag, mixed, pair};
        for (size_t index = 0; index < 3; ++index) {
            const dynamic_array<uint8_t> written = BytesOf(*originals[index]);
            const dynamic_array<uint8_t> back = BytesOf(*read[index]);
            EXPECT_TRUE(written.size() == back.size() && std::equal(written.begin(), written.end(), back.begin()))
                << "object " << index << " reads back as written";
        }
        EXPECT_STREQ(flag->GetName(), "abcde");
        EXPECT_EQ(mixed->m_Big, -0x0102030405060708);
        EXPECT_EQ(pair->m_Second, -7);

        if (m_WithBehaviour) {
            int classID = 0;
            int label = 0;
            ScriptTypeReference script;
            ASSERT_TRUE(m_File->GetObjectInfo(kBehaviourPath, classID, script, label));
            EXPECT_EQ(classID, kMonoBehaviourClassID);
            EXPECT_EQ(script, (ScriptTypeReference{0, kPairPath}));
            EXPECT_EQ(Read<TestScriptBehaviour>(kBehaviourPath)->m_Speed, 42);
        }
        CloseFile();
    }
}

TEST_F(WrittenFileReading, BigEndianVersion9ReadsTheSameValuesAsLittleEndian)
{
    dynamic_array<uint8_t> values[2];
    for (bool bigEndian : {false, true}) {
        ASSERT_EQ(Open(WriteSamples({9, bigEndian, false})), kAssetFileOpened);
        EXPECT_EQ(m_File->IsBigEndian(), bigEndian);
        values[bigEndian] = BytesOf(*Read<MixedAsset>(kMixedPath));
    }
    EXPECT_EQ(values[0].size(), BytesOf(*m_Mixed).size());
    EXPECT_TRUE(values[0].size() == values[1].size() &&
                std::equal(values[0].begin(), values[0].end(), values[1].begin()));
}
