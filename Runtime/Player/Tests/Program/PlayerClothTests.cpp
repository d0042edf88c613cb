// The courtyard's flag: a cloth on a skinned sheet hanging from the lamp post, and stored cloths that the player
// refuses, clamps or leaves unsimulated.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace player_cloth_tests {
// The flag's cloth and its sheet mesh.
constexpr int64_t kFlagCloth = 22603;
constexpr int64_t kFlagMesh = 22606;
constexpr const char* kHangs = "Flag hangs below its pole\n";
// What the flag's script reads of its cloth once it hangs (or gives up waiting).
constexpr const char* kScriptSees = "Flag cloth: 16 particles, 4 fixed, 16 vertices, damping 0.50\n";

using PlayerClothTest = PlayerSceneTest;

TEST_F(PlayerClothTest, TheFlagFallsToHangBelowItsPole)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(kHangs), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Cannot initialize Cloth"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kScriptSees), std::string::npos) << result.output;
}

// Out-of-range settings are clamped with their messages and the flag still hangs.
TEST_F(PlayerClothTest, OutOfRangeSettingsAreClampedAndTheFlagStillHangs)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    SetField(scene, kFlagCloth, "m_SolverFrequency", rapidjson::Value(0));
    SetField(scene, kFlagCloth, "m_Friction", rapidjson::Value(2.0));
    SetField(scene, kFlagCloth, "m_SleepThreshold", rapidjson::Value(-1.0));
    WriteDataFile("level0", scene);
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    for (const char* message :
         {"value must be greater than or equal to 1\n", "value must be smaller than or equal to 1\n",
          "value must be greater than or equal to 0\n", kHangs})
        EXPECT_NE(result.output.find(message), std::string::npos) << message << "\n" << result.output;
}

// Data the cloth cannot simulate leaves the sheet drawn as its plain skinned mesh, with the reason, and the run ends
// normally.
TEST_F(PlayerClothTest, ClothsThatCannotBeSimulatedSayWhyAndTheRunGoesOn)
{
    struct Case
    {
        const char* name;
        void (*damage)(rapidjson::Document&);
        const char* message;
        // The script's view of the stored cloth.
        const char* scriptSees;
    };
    const Case cases[] = {
        {"every particle fixed",
         [](rapidjson::Document& scene) {
             auto& allocator = scene.GetAllocator();
             rapidjson::Value coefficients(rapidjson::kArrayType);
             for (int i = 0; i < 16; ++i) {
                 rapidjson::Value c(rapidjson::kObjectType);
                 c.AddMember("maxDistance", 0.0, allocator);
                 c.AddMember("collisionSphereDistance", 0.0, allocator);
                 coefficients.PushBack(c, allocator);
             }
             SetField(scene, kFlagCloth, "m_Coefficients", std::move(coefficients));
         },
         "All cloth particles are fixed so the Cloth component is not initialized\n",
         "Flag cloth: 16 particles, 16 fixed, 16 vertices, damping 0.50\n"},
        {"an index past the vertices",
         [](rapidjson::Document& scene) {
             rapidjson::Value& indices = FieldsOf(scene, kFlagMesh)["m_IndexBuffer"];
             indices[0].SetInt(200);
         },
         "Cannot initialize Cloth: Unable to extract collision mesh\n",
         "Flag cloth: 16 particles, 4 fixed, 0 vertices, damping 0.50\n"},
        {"NaN coefficients and colliders the file lacks",
         [](rapidjson::Document& scene) {
             auto& allocator = scene.GetAllocator();
             rapidjson::Value coefficients(rapidjson::kArrayType);
             for (int i = 0; i < 3; ++i) {
                 rapidjson::Value c(rapidjson::kObjectType);
                 c.AddMember("maxDistance", std::numeric_limits<double>::quiet_NaN(), allocator);
                 c.AddMember("collisionSphereDistance", std::numeric_limits<double>::quiet_NaN(), allocator);
                 coefficients.PushBack(c, allocator);
             }
             SetField(scene, kFlagCloth, "m_Coefficients", std::move(coefficients));
             rapidjson::Value pair(rapidjson::kObjectType);
             rapidjson::Value missing(rapidjson::kObjectType);
             missing.AddMember("m_FileID", 0, allocator);
             missing.AddMember("m_PathID", 99999, allocator);
             missing.AddMember("missing", true, allocator);
             pair.AddMember("first", rapidjson::Value(missing, allocator), allocator);
             pair.AddMember("second", missing, allocator);
             rapidjson::Value pairs(rapidjson::kArrayType);
             pairs.PushBack(pair, allocator);
             SetField(scene, kFlagCloth, "m_SphereColliders", std::move(pairs));
         },
         nullptr, "Flag cloth: "},
    };
    CopySampleData();
    for (const Case& c : cases) {
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        c.damage(scene);
        WriteDataFile("level0", scene);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        EXPECT_EQ(result.exitCode, 0) << c.name << "\n" << result.output;
        if (c.message) {
            EXPECT_NE(result.output.find(c.message), std::string::npos) << c.name << "\n" << result.output;
            EXPECT_EQ(result.output.find(kHangs), std::string::npos) << c.name << "\n" << result.output;
        }
        EXPECT_NE(result.output.find(c.scriptSees), std::string::npos) << c.name << "\n" << result.output;
    }
}
} // namespace player_cloth_tests
