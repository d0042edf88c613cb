// Stored textures through the real program: the sample game whose shared assets preload two textures written by
// the data writer from "textures.json", once as written and once with a texture's stored figures spoilt in the
// file. A refused texture reports one error naming it; the run goes on to its own end.
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {
constexpr int kTextureRunLimitSeconds = 60;

// The sample's shared assets (its preload list) with the fixture's textures as objects 2 and 3, preloaded.
std::string SharedAssetsWithTextures()
{
    std::string textures = ReadFile(ORBEL_TEXTURE_DESCRIPTION);
    const size_t objects = textures.find('[', textures.find("\"objects\""));
    // Path IDs 1 and 2 of the fixture become 2 and 3.
    for (const char* from : {"\"pathID\": 2", "\"pathID\": 1"}) {
        const size_t at = textures.find(from);
        textures.replace(at, std::strlen(from), std::string("\"pathID\": ") + (from[10] == '2' ? "3" : "2"));
    }
    const std::string preload = "{ \"pathID\": 1, \"class\": \"PreloadData\", \"fields\": { \"m_Assets\": ["
                                "{ \"m_FileID\": 0, \"m_PathID\": 2 }, { \"m_FileID\": 0, \"m_PathID\": 3 } ] } },";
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

    // Overwrites one stored int32 of the texture named "Checker", counted from its width.
    void PokeChecker(size_t offsetFromWidth, int32_t value)
    {
        std::string bytes = ReadFile(Data() / "sharedassets0.assets");
        const size_t name = bytes.find("Checker");
        ASSERT_NE(name, std::string::npos);
        // The name: its length, seven letters and one byte of alignment.
        const size_t width = name + 8;
        std::memcpy(bytes.data() + width + offsetFromWidth, &value, sizeof(value));
        WriteFile(Data() / "sharedassets0.assets", bytes);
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
    EXPECT_EQ(result.output.find("refused"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Mover quits after"), std::string::npos) << result.output;
}

TEST_F(PlayerTextureTest, SpoiltTexturesAreRefusedWithOneErrorAndTheRunGoesOn)
{
    struct Case
    {
        const char* name;
        size_t offset;
        int32_t value;
    };
    // From the width: the width itself, and the image bytes' count (as if the file were cut inside them).
    const Case cases[] = {{"wider than its bytes", 0, 3}, {"image bytes cut short", 52, 1 << 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Data());
        CopySampleData();
        WriteSharedAssets();
        PokeChecker(c.offset, c.value);
        if (HasFatalFailure())
            return;
        const RunResult result = Run();
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(Count(result.output, "Texture 'Checker' refused"), 1u) << result.output;
        EXPECT_EQ(result.output.find("Texture 'Gradient' refused"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Mover quits after"), std::string::npos) << result.output;
    }
}
} // namespace
