// Written GLSL shaders through the real program on the OpenGL core device, headless: the sample game whose shared
// assets preload one shader of "glsl-shaders.json". Loading the shader builds its program on the device; a text
// that cannot be split is refused once and the run goes on to its script's quit.
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {
constexpr int64_t kTexturedShader = 2;
constexpr int64_t kUnterminatedShader = 3;
constexpr const char* kRefusal = "GLSL program text has an unterminated #ifdef VERTEX block";

class PlayerGlslShaderTest : public PlayerSceneTest
{
protected:
    // The sample's shared assets holding only the fixture's shader with that path ID, preloaded.
    void WriteSharedAssetsWithShader(int64_t pathID)
    {
        rapidjson::Document description;
        description.Parse(ReadFile(ORBEL_GLSL_SHADER_DESCRIPTION).c_str());
        ASSERT_FALSE(description.HasParseError());
        rapidjson::Value& objects = description["objects"];
        for (auto object = objects.Begin(); object != objects.End();) {
            if ((*object)["pathID"].GetInt64() != pathID)
                object = objects.Erase(object);
            else
                ++object;
        }
        ASSERT_EQ(objects.Size(), 1u);
        rapidjson::Value assets(rapidjson::kArrayType);
        assets.PushBack(Reference(description, pathID), description.GetAllocator());
        rapidjson::Value fields(rapidjson::kObjectType);
        fields.AddMember("m_Assets", assets, description.GetAllocator());
        rapidjson::Value preload(rapidjson::kObjectType);
        preload.AddMember("pathID", 1, description.GetAllocator());
        preload.AddMember("class", "PreloadData", description.GetAllocator());
        preload.AddMember("fields", fields, description.GetAllocator());
        objects.PushBack(preload, description.GetAllocator());
        WriteDataFile("sharedassets0.assets", description);
    }

    // Through the sample's frames, then its window is closed.
    RunResult RunOnGLCore() { return RunUntilLine("-nolog -force-glcore", kRestsInWindow); }
};

TEST_F(PlayerGlslShaderTest, WrittenShaderBuildsItsProgramWithoutAReport)
{
    CopySampleData();
    WriteSharedAssetsWithShader(kTexturedShader);
    if (HasFatalFailure())
        return;
    const RunResult result = RunOnGLCore();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("OPENGL LOG: Creating OpenGL 4.5 graphics device\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("GLSL program text"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Unsupported: 'Fixtures/GlslTextured'"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kRestsInWindow), std::string::npos) << result.output;
}

TEST_F(PlayerGlslShaderTest, UnterminatedVertexBlockIsRefusedOnceAndTheRunGoesOn)
{
    CopySampleData();
    WriteSharedAssetsWithShader(kUnterminatedShader);
    if (HasFatalFailure())
        return;
    const RunResult result = RunOnGLCore();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(CountOccurrences(result.output, kRefusal), 1u) << result.output;
    EXPECT_NE(result.output.find("Unsupported: 'Fixtures/GlslUnterminated'"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kRestsInWindow), std::string::npos) << result.output;
}
} // namespace
