#pragma once

#include "Runtime/Mono/Tests/Support/ScriptFieldChecks.h"
#include "Tools/DataWriter/Tests/Support/ScriptedFilesFixture.h"

#include <string>

// Path IDs of the described scene: the game object comes first, so its components are reached through its
// component list before their scripts are read.
constexpr int64_t kGameObjectPath = 1;
constexpr int64_t kTransformPath = 2;
constexpr int64_t kWalkerScriptPath = 3;
constexpr int64_t kWalkerPath = 4;
constexpr int64_t kLanternScriptPath = 5;
constexpr int64_t kLanternPath = 6;

struct WrittenFileCase
{
    bool bigEndian;
    bool typeTrees;
};
inline constexpr WrittenFileCase kWrittenFileCases[] = {{false, false}, {false, true}, {true, false}, {true, true}};

inline std::string DescribeCase(const WrittenFileCase& file)
{
    return std::string(file.bigEndian ? "big-endian" : "little-endian") + (file.typeTrees ? " with trees" : "");
}

// A game object with a transform and one component of each script; the Walker's and Lantern's own fields are
// set in part, the rest keep their initializers.
inline std::string DescribeScene(const WrittenFileCase& file)
{
    const std::string flags = std::string("\"bigEndian\": ") + (file.bigEndian ? "true" : "false") +
                              ", \"typeTrees\": " + (file.typeTrees ? "true" : "false");
    return "{ " + flags + R"(,
        "scriptTypes": [ { "file": 0, "localID": 3 }, { "file": 0, "localID": 5 } ],
        "objects": [
            { "pathID": 1, "class": "GameObject", "fields": { "m_Name": "Walkers", "m_IsActive": true,
              "m_Component": [ { "first": 4, "second": { "m_FileID": 0, "m_PathID": 2 } },
                               { "first": 114, "second": { "m_FileID": 0, "m_PathID": 4 } },
                               { "first": 114, "second": { "m_FileID": 0, "m_PathID": 6 } } ] } },
            { "pathID": 2, "class": "Transform", "fields": { "m_GameObject": { "m_FileID": 0, "m_PathID": 1 } } },
            { "pathID": 3, "class": "MonoScript", "fields": { "m_Name": "Walker", "m_ClassName": "Walker",
              "m_Namespace": "Written", "m_AssemblyName": "WrittenScripts.dll" } },
            { "pathID": 4, "class": "MonoBehaviour", "scriptType": 0, "fields": {
              "m_GameObject": { "m_FileID": 0, "m_PathID": 1 }, "m_Enabled": 1,
              "m_Script": { "m_FileID": 0, "m_PathID": 3 },
              "running": false, "steps": 200, "count": 42, "distance": -9000000000, "speed": 0.75,
              "title": "described", "heading": { "x": -1, "y": 0.5, "z": 9 }, "mood": 0 } },
            { "pathID": 5, "class": "MonoScript", "fields": { "m_Name": "Lantern", "m_ClassName": "Lantern",
              "m_Namespace": "Written", "m_AssemblyName": "WrittenScripts.dll" } },
            { "pathID": 6, "class": "MonoBehaviour", "scriptType": 1, "fields": {
              "m_GameObject": { "m_FileID": 0, "m_PathID": 1 }, "m_Enabled": 1,
              "m_Script": { "m_FileID": 0, "m_PathID": 5 },
              "glow": { "r": 0.125, "g": 1, "b": 0, "a": 0.5 }, "tint": { "rgba": 169090600 },
              "label": "", "lit": true } }
        ] })";
}

// The written scripts' assembly beside the engine's.
class WrittenScriptsTest : public ScriptedFilesTest
{
protected:
    void StartHost() { StartHostWith({ORBEL_WRITTEN_SCRIPTS_ASSEMBLY}); }

    MonoClass* ScriptClass(const char* name)
    {
        MonoManager* manager = GetMonoManager();
        return manager ? manager->GetScriptClass(name, "Written", "WrittenScripts.dll") : nullptr;
    }
};

#define START_HOST()                                                                                                   \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartHost()

// The script fields of the two scripts as the mutation checks see them.
inline const CheckedFields kWalkerFields = {{{"running", 1},
                                             {"steps", 1},
                                             {"count", 4},
                                             {"distance", 8},
                                             {"speed", 4},
                                             {"precision", 8},
                                             {"heading", 12},
                                             {"mood", 4}},
                                            {"title"}};
inline const CheckedFields kLanternFields = {{{"glow", 16}, {"tint", 4}, {"flickers", 4}, {"lit", 1}, {"mood", 4}},
                                             {"label"}};
