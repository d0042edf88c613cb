// Stored textures through the real program: the sample game whose shared assets preload two textures and a render
// texture written by the data writer from "textures.json", once as written and once with stored figures spoilt in
// the file. A refused texture reports one error naming it; the run goes on to its own end.
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {
constexpr int kTextureRunLimitSeconds = 60;

// The sample's shared assets (its preload list) with the fixture's textures as objects 2 to 4, preloaded.
std::string SharedAssetsWithTextures()
{
    std::string textures = ReadFile(ORBEL_TEXTURE_DESCRIPTION);
    const size_t objects = textures.find('[', textures.find("\"objects\""));
    // Path IDs 1 to 3 of the fixture become 2 to 4 (highest first, so that each is renumbered once).
    for (int id = 3; id >= 1; --id) {
        const std::string from = "\"pathID\": " + std::to_string(id);
        textures.replace(textures.find(from), from.size(), "\"pathID\": " + std::to_string(id + 1));
    }
    const std::string preload = "{ \"pathID\": 1, \"class\": \"PreloadData\", \"fields\": { \"m_Assets\": ["
                                "{ \"m_FileID\": 0, \"m_PathID\": 2 }, { \"m_FileID\": 0, \"m_PathID\": 3 }, "
                                "{ \"m_FileID\": 0, \"m_PathID\": 4 } ] } },";
    return textures.insert(objects + 1, preload);
}

class PlayerTextureTest : public PlayerProgramTest
{
protected:
    fs::path Data() const { return m_Folder / "orbel-player_Data"; }

    void WriteSharedAssets()
    {
        const fs::path json = m_Folder / "sharedassets0.assets.json";
        WriteFile(json, SharedAssetsWithTextures());
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + Quoted(ORBEL_DATA_WRITER) + " --data " +
                                    Quoted(Data().string()) + " " + Quoted(json.string()) + " " +
                                    Quoted((Data() / "sharedassets0.assets").string()) + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    RunResult Run() { return RunWithTimeLimit("-batchmode -nolog", kTextureRunLimitSeconds); }

    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
};

TEST_F(PlayerTextureTest, StoredTexturesLoadWithTheSample)
{
    CopySampleData();
    WriteSharedAssets();
    if (HasFatalFailure())
        return;
    const RunResult result = Run();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // A texture's refusal names it ("Texture 'Checker' refused"); other scripts of the sample refuse other things.
    EXPECT_EQ(result.output.find("' refused"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Mover quits after"), std::string::npos) << result.output;
}

TEST_F(PlayerTextureTest, SpoiltTexturesAreRefusedWithOneErrorAndTheRunGoesOn)
{
    struct Case
    {
        const char* name;
        const char* texture;
        int32_t width;
        size_t offset;
        int32_t value;
        const char* refusal;
    };
    // From the width: the width itself, the image bytes' count (as if the file were cut inside them), and a
    // render texture's sample count.
    const Case cases[] = {
        {"wider than its bytes", "Checker", 2, 0, 3, "Texture 'Checker' refused"},
        {"image bytes cut short", "Checker", 2, kStoredImageSizeFromWidth, 1 << 30, "Texture 'Checker' refused"},
        {"render texture anti-aliasing 3", "Mirror", 128, 8, 3, "Render texture 'Mirror' refused"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Data());
        CopySampleData();
        WriteSharedAssets();
        PokeStoredTexture(Data() / "sharedassets0.assets", c.texture, c.width, c.offset, c.value);
        if (HasFatalFailure())
            return;
        const RunResult result = Run();
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(Count(result.output, "' refused"), 1u) << result.output;
        EXPECT_NE(result.output.find(c.refusal), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Mover quits after"), std::string::npos) << result.output;
    }
}
} // namespace
