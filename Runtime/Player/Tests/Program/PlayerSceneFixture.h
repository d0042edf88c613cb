#pragma once

// The sample game's scene described in JSON, changed by a test and written back with the data writer, then run by
// the real program.
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

// Long enough for a sanitizer build on a busy machine; a run past it counts as a hang.
constexpr int kTimeLimitSeconds = 60;

// The run got through all its frames: the script's last line. Used where the repair is a silent clamp and the
// fault showed as frames that never ended.
constexpr const char* kRanThrough = "Mover quits after";

// Two decimals as the sample's scripts write them.
inline std::string ScriptHundredths(double value)
{
    const long long hundredths = std::llround(value * 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "", std::llabs(hundredths) / 100,
                  std::llabs(hundredths) % 100);
    return text;
}

inline rapidjson::Document ReadSampleDescription(const char* file)
{
    const fs::path descriptions = fs::path(ORBEL_SAMPLE_SCENE_DESCRIPTION).parent_path();
    rapidjson::Document description;
    description.Parse(ReadFile(descriptions / (std::string(file) + ".json")).c_str());
    return description;
}

inline rapidjson::Value Reference(rapidjson::Document& description, int64_t pathID, int fileID = 0)
{
    rapidjson::Value reference(rapidjson::kObjectType);
    reference.AddMember("m_FileID", fileID, description.GetAllocator());
    reference.AddMember("m_PathID", pathID, description.GetAllocator());
    return reference;
}

// The "fields" of the described object with that path ID (added when it has none).
// The lines, each once, in order.
template <size_t N> inline void ExpectLinesOnceInOrder(const std::string& output, const char* const (&lines)[N])
{
    size_t previous = 0;
    for (const char* line : lines) {
        const size_t at = output.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << output;
        EXPECT_EQ(output.find(line, at + 1), std::string::npos) << "once: " << line;
        EXPECT_GE(at, previous) << line;
        previous = at;
    }
}

inline rapidjson::Value& FieldsOf(rapidjson::Document& description, int64_t pathID)
{
    for (rapidjson::Value& object : description["objects"].GetArray()) {
        if (object["pathID"].GetInt64() != pathID)
            continue;
        if (!object.HasMember("fields"))
            object.AddMember("fields", rapidjson::Value(rapidjson::kObjectType), description.GetAllocator());
        return object["fields"];
    }
    ADD_FAILURE() << "no object " << pathID << " in the sample's description";
    static rapidjson::Value none(rapidjson::kObjectType);
    return none;
}

// Drops the description's first object of the class.
inline void RemoveFirstObjectOfClass(rapidjson::Document& description, const std::string& className)
{
    rapidjson::Value& objects = description["objects"];
    for (rapidjson::SizeType index = 0; index < objects.Size(); ++index)
        if (objects[index]["class"].GetString() == className) {
            objects.Erase(objects.Begin() + index);
            return;
        }
    ADD_FAILURE() << "no " << className << " in the sample's description";
}

// Sets the field (replacing what the sample gives).
inline void SetField(rapidjson::Document& description, int64_t pathID, const char* field, rapidjson::Value value)
{
    rapidjson::Value& fields = FieldsOf(description, pathID);
    fields.RemoveMember(field);
    fields.AddMember(rapidjson::Value(field, description.GetAllocator()), value, description.GetAllocator());
}

// A stored list of Vector2f: {"x", "y"} objects in order.
inline rapidjson::Value StoredPoints(std::initializer_list<std::pair<double, double>> points,
                                     rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value list(rapidjson::kArrayType);
    for (const auto& [x, y] : points) {
        rapidjson::Value point(rapidjson::kObjectType);
        point.AddMember("x", x, allocator);
        point.AddMember("y", y, allocator);
        list.PushBack(point, allocator);
    }
    return list;
}

// A stored "AnimationCurve" of `count` keys spread over 0..1, each of the value, with flat slopes.
inline rapidjson::Value KeysCurve(rapidjson::Document& description, int count, double value)
{
    auto& allocator = description.GetAllocator();
    rapidjson::Value keys(rapidjson::kArrayType);
    for (int index = 0; index < count; ++index) {
        rapidjson::Value key(rapidjson::kObjectType);
        key.AddMember("time", count > 1 ? double(index) / (count - 1) : 0.0, allocator);
        key.AddMember("value", value, allocator);
        key.AddMember("inSlope", 0.0, allocator);
        key.AddMember("outSlope", 0.0, allocator);
        keys.PushBack(key, allocator);
    }
    rapidjson::Value curve(rapidjson::kObjectType);
    curve.AddMember("m_Curve", keys, allocator);
    return curve;
}

// The sample scene's unit cube mesh.
constexpr int64_t kCubeMesh = 5102;
// The low-pass filter on the sample's fountain and the reverb zone on its camera.
constexpr int64_t kFountainLowPass = 7851;
constexpr int64_t kCameraReverbZone = 5116;

// What the sample's gate keeper logs of the camera that sees the gate.
constexpr const char* kGateKeeperCameraLine = "watched by Main Camera";
// What the sample's marker logs of the main camera's path and the built-in shader modes in a batch run.
constexpr const char* kMarkerPathLine =
    "Main Camera renders Forward, deferred shader mode 1, reflections mode 1, light pre-pass mode 1";

class PlayerSceneTest : public PlayerProgramTest
{
protected:
    // Writes the data file from the description with the data writer, into the program's data folder. The writer
    // is a fixture tool here: its own leak check is not this test's business. Non-finite numbers are written as
    // NaN and Infinity.
    void WriteDataFile(const char* file, const rapidjson::Document& description)
    {
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                          rapidjson::kWriteNanAndInfFlag>
            writer(text);
        description.Accept(writer);
        const fs::path json = m_Folder / (std::string(file) + ".json");
        WriteFile(json, text.GetString());
        // The pictures the sample's descriptions name lie beside them.
        const fs::path pictures = fs::path(ORBEL_SAMPLE_SCENE_DESCRIPTION).parent_path() / "Textures";
        if (fs::is_directory(pictures) && !fs::exists(m_Folder / "Textures"))
            fs::copy(pictures, m_Folder / "Textures", fs::copy_options::recursive);
        const fs::path data = m_Folder / "orbel-player_Data";
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + Quoted(ORBEL_DATA_WRITER) + " --data " +
                                    Quoted(data.string()) + " " + Quoted(json.string()) + " " +
                                    Quoted((data / file).string()) + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    static void AddEntry(rapidjson::Document& scene, int64_t pathID, const char* className, rapidjson::Value fields)
    {
        auto& allocator = scene.GetAllocator();
        rapidjson::Value object(rapidjson::kObjectType);
        object.AddMember("pathID", pathID, allocator);
        object.AddMember("class", rapidjson::Value(className, allocator), allocator);
        object.AddMember("fields", fields, allocator);
        scene["objects"].PushBack(object, allocator);
    }

    // An active game object with its components as (class ID, path ID).
    static void AddGameObject(rapidjson::Document& scene, int64_t pathID, const char* name,
                              std::initializer_list<std::pair<int, int64_t>> componentEntries)
    {
        auto& allocator = scene.GetAllocator();
        rapidjson::Value components(rapidjson::kArrayType);
        for (const auto& [classID, componentPathID] : componentEntries) {
            rapidjson::Value component(rapidjson::kObjectType);
            component.AddMember("first", classID, allocator);
            component.AddMember("second", Reference(scene, componentPathID), allocator);
            components.PushBack(component, allocator);
        }
        rapidjson::Value objectFields(rapidjson::kObjectType);
        objectFields.AddMember("m_Name", rapidjson::Value(name, allocator), allocator);
        objectFields.AddMember("m_IsActive", true, allocator);
        objectFields.AddMember("m_Component", components, allocator);
        AddEntry(scene, pathID, "GameObject", std::move(objectFields));
    }

    // The camera's game object, transform and camera take the path IDs from firstPathID on.
    static void AddCamera(rapidjson::Document& scene, rapidjson::Value cameraFields, int64_t firstPathID = 90)
    {
        const int64_t kCameraObject = firstPathID;
        const int64_t kCameraTransform = firstPathID + 1;
        const int64_t kCamera = firstPathID + 2;
        auto& allocator = scene.GetAllocator();
        const auto entry = [&](int64_t pathID, const char* className, rapidjson::Value fields) {
            AddEntry(scene, pathID, className, std::move(fields));
        };
        AddGameObject(scene, kCameraObject, "Main Camera", {{4, kCameraTransform}, {20, kCamera}});
        rapidjson::Value transformFields(rapidjson::kObjectType);
        transformFields.AddMember("m_GameObject", Reference(scene, kCameraObject), allocator);
        entry(kCameraTransform, "Transform", std::move(transformFields));
        cameraFields.AddMember("m_GameObject", Reference(scene, kCameraObject), allocator);
        entry(kCamera, "Camera", std::move(cameraFields));
    }

    // A 64 x 32 render texture named "Target", for cameras that batch mode culls.
    static void AddRenderTexture(rapidjson::Document& scene, int64_t pathID)
    {
        auto& allocator = scene.GetAllocator();
        rapidjson::Value texture(rapidjson::kObjectType);
        texture.AddMember("m_Name", "Target", allocator);
        texture.AddMember("m_Width", 64, allocator);
        texture.AddMember("m_Height", 32, allocator);
        AddEntry(scene, pathID, "RenderTexture", std::move(texture));
    }

    // The run went through all its frames without a complaint about cameras or the node scene, and without a
    // sanitizer report.
    static void ExpectCleanRun(const RunResult& result)
    {
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output.find("Could not produce class"), std::string::npos) << result.output;
        // The gate's keeper and the marker name the main camera; anything else saying "Camera" is a complaint.
        std::string output = result.output;
        for (const char* line : {kGateKeeperCameraLine, kMarkerPathLine})
            for (size_t at; (at = output.find(line)) != std::string::npos;)
                output.erase(at, std::strlen(line));
        EXPECT_EQ(output.find("Camera"), std::string::npos) << "no camera complaint\n" << result.output;
        for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer", "Invalid SceneHandle"})
            EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(kRanThrough), std::string::npos) << result.output;
    }

    // Writes the scene as the first level, runs it to its end and expects a clean run that never printed `absent`.
    void RunSceneWithout(rapidjson::Document& scene, const char* absent)
    {
        WriteDataFile("level0", scene);
        if (HasFatalFailure())
            return;
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        EXPECT_EQ(result.output.find(absent), std::string::npos) << result.output;
    }
};
