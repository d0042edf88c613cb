// A component list entry of the sample scene that resolves to nothing (its file ID names no file), run through the
// real program: the entry is dropped with its message before anything walks the list, the component whose entry it
// was is put back with its own message, and the component works as in a clean run. One row per component kind
// whose after-load step walks its game object's, its parents' or its subtree's components.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_component_list_tests {
// A file ID past the scene's external files: the entry resolves to no object.
constexpr int kUnknownFileID = 255;

struct DamagedEntryCase
{
    const char* className;
    int classID;
    int64_t gameObject; // the sample scene's game object whose list holds the entry
    // A line of the clean run that shows the component still does its work; one that ends in a space is only the
    // start of the line.
    const char* works;
};

void PrintTo(const DamagedEntryCase& test, std::ostream* out)
{
    *out << test.className;
}

const DamagedEntryCase kDamagedEntryCases[] = {
    // 2D physics: the body rebuilds the colliders of its subtree; a collider looks for the body in its parents.
    {"Rigidbody2D", 50, 7900, "Puck landed on Ledge at 7.08 m/s"},
    {"CircleCollider2D", 58, 7900, "Puck landed on Ledge at 7.08 m/s"},
    {"BoxCollider2D", 61, 7906, "Puck landed on Ledge at 7.08 m/s"},
    // 3D physics: the body tells the colliders of its subtree; colliders find the body, the mesh collider its mesh.
    {"Rigidbody", 54, 7701, "Crate entered Sensor"},
    {"BoxCollider", 65, 7701, "Crate hit Ground"},
    {"MeshCollider", 64, 5150, "Sphere cast hit Block 1 at 1.75"},
    // Renderers: the filter hands its mesh to the renderer beside it, the skinned renderer finds its animator
    // above, the animator watches the renderers of its subtree.
    {"MeshFilter", 33, 5150, "Lightmaps 1 (mode 1), Block 1 uses lightmap 0"},
    {"SkinnedMeshRenderer", 137, 8210, "Banner reaches 2.00"},
    {"Animator", 95, 7801, "Gate state Up plays GateLift"},
    // The count goes with the frame the second ends in (see the particle program test): only the line's start.
    {"ParticleSystemRenderer", 199, 7820, "Spray has "},
    // Audio: the listener and the source chain the filters among their game object's components.
    {"AudioListener", 81, 5110, "Keeper's view comes from the main camera at (0.0, 4.0, -10.0)"},
    {"AudioSource", 82, 7, "Mover quits after 90 frames"},
    // UI: the canvas walks the canvases below it, the canvas renderer finds the canvas above it.
    {"Canvas", 223, 7920, "Label on HUD: overlay True, root True, 1 material"},
    {"CanvasRenderer", 222, 7910, "Label mesh 40 vertices, 60 indices"},
};

class PlayerComponentListTest : public PlayerSceneTest, public testing::WithParamInterface<DamagedEntryCase>
{
};

TEST_P(PlayerComponentListTest, AnEntryThatResolvesToNothingIsDroppedAndTheComponentWorks)
{
    const DamagedEntryCase& test = GetParam();
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    int damaged = 0;
    for (rapidjson::Value& entry : FieldsOf(scene, test.gameObject)["m_Component"].GetArray())
        if (entry["first"].GetInt() == test.classID) {
            entry["second"]["m_FileID"].SetInt(kUnknownFileID);
            ++damaged;
        }
    ASSERT_EQ(damaged, 1) << "the sample's game object " << test.gameObject << " lists one " << test.className;
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;

    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer"})
        EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
    const std::string dropped =
        "Component " + std::string(test.className) + " could not be loaded when loading game object. Cleaning up!\n";
    const std::string putBack =
        "CheckConsistency: GameObject does not reference component " + std::string(test.className) + ". Fixing.\n";
    EXPECT_EQ(CountOf(result.output, dropped), 1u) << result.output;
    EXPECT_EQ(CountOf(result.output, putBack), 1u) << result.output;
    EXPECT_LT(result.output.find(dropped), result.output.find(putBack)) << result.output;
    const std::string works = test.works;
    EXPECT_NE(result.output.find("\n" + works + (works.back() == ' ' ? "" : "\n")), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Mover quits after 90 frames\n"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Rows, PlayerComponentListTest, testing::ValuesIn(kDamagedEntryCases),
                         [](const testing::TestParamInfo<DamagedEntryCase>& info) { return info.param.className; });
} // namespace player_component_list_tests
