#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"
#include "Tools/DataWriter/DataDescription.h"

#include <fstream>
#include <sstream>

// Start-up's loads through the asset file manager: the early managers from a "globalgamemanagers" that the data
// writer made from its description, then the game-manager assets through their preload list.
class GlobalManagersLoading : public AssetFileManagerTest
{
protected:
    void RecordMoreClassCallbacks() override { RegisterPlayerClassCallbacks(); }
    void SetUp() override
    {
        AssetFileManagerTest::SetUp();
        PlayerSettings::InitializeClass();
    }
    void TearDown() override
    {
        AssetFileManagerTest::TearDown();
        PlayerSettings::CleanupClass();
    }

    // The description's text passes through edit first.
    void WriteGlobalManagers(std::string (*edit)(std::string) = nullptr)
    {
        std::ifstream file(ORBEL_DATA_DESCRIPTIONS "/globalgamemanagers.json");
        std::stringstream description;
        description << file.rdbuf();
        std::vector<uint8_t> bytes;
        std::string error;
        const std::string text = edit ? edit(description.str()) : description.str();
        ASSERT_TRUE(WriteSerializedFileFromJson(text, bytes, error)) << error;
        ASSERT_TRUE(WriteBytesToFile(bytes, (m_Folder / "globalgamemanagers").c_str(), error)) << error;
    }

    // PreloadData lists the second and third objects; the fourth is loaded with the whole file.
    void WriteManagerAssets()
    {
        SerializedFileWriter writer{SerializedFileOptions()};
        PreloadData* preload = Make<PreloadData>();
        LinkAsset* first = Make<LinkAsset>(1);
        LinkAsset* second = Make<LinkAsset>(2);
        preload->m_Assets.push_back(PPtr<Object>(first));
        preload->m_Assets.push_back(PPtr<Object>(second));
        writer.AddObject(*preload, PreloadData::kPathID);
        writer.AddObject(*first, 2);
        writer.AddObject(*second, 3);
        writer.AddObject(*Make<LinkAsset>(3), 4);
        Write(writer, "globalgamemanagers.assets");
    }
};

TEST_F(GlobalManagersLoading, WriterMadeManagersAndPreloadListLoadAtStartUp)
{
    WriteGlobalManagers();
    WriteManagerAssets();
    const EngineString managersPath("globalgamemanagers");

    EXPECT_EQ(LoadEarlyGlobalManagers(managersPath), "");
    PlayerSettings* settings = GetPlayerSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->companyName, "Orbel Tests");
    EXPECT_EQ(settings->productName, "Managers");
    EXPECT_TRUE(settings->IsPersistent());
    BuildSettings* build = GetBuildSettings();
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->GetLevelName(1), "level1");
    EXPECT_EQ(build->scenes.size(), 2u);
    ASSERT_EQ(build->m_GraphicsAPIs.size(), 1u);
    EXPECT_EQ(build->m_GraphicsAPIs[0], 17); // OpenGL core

    EXPECT_EQ(LoadGameManagerAssets(managersPath, EngineString("globalgamemanagers.assets"), ~0u), "");
    for (int64_t pathID : {2, 3, 4}) {
        const Object* asset = FindObjectInInstanceIDMap(IDOf("globalgamemanagers.assets", pathID));
        ASSERT_NE(asset, nullptr) << "path ID " << pathID;
        EXPECT_EQ(static_cast<const LinkAsset*>(asset)->m_Value, pathID - 1);
    }
    // Start-up's later IDs stay clear of the low ones used so far.
    EXPECT_EQ(IDOf("level0", 1), 10002);
}

TEST_F(GlobalManagersLoading, AMissingManagerFileNamesTheFirstManager)
{
    const std::string failure = LoadEarlyGlobalManagers(EngineString("globalgamemanagers")).c_str();
    EXPECT_EQ(failure.rfind("Failed to load PlayerSettings (internal index #0).", 0), 0u) << failure;
}

TEST_F(GlobalManagersLoading, LoadedManagersAreCheckedForConsistencyBeforeUse)
{
    WriteGlobalManagers([](std::string text) {
        const std::string fields = "\"productName\": \"Managers\"";
        return text.replace(text.find(fields), fields.size(),
                            fields + ", \"m_RenderingPath\": 9, \"m_ActiveColorSpace\": -3");
    });
    EXPECT_EQ(LoadEarlyGlobalManagers(EngineString("globalgamemanagers")), "");
    const PlayerSettings* settings = GetPlayerSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->productName, "Managers");
    EXPECT_EQ(settings->GetRenderingPath(), 3);
    EXPECT_EQ(settings->m_ActiveColorSpace, 0);
}
