// Script fields holding object references, read from stored files by the player's file manager: whatever the
// order of the objects in the file, the field holds its object once the load is done.
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/ScriptFieldChecks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Tools/DataWriter/Tests/Support/ScriptedFilesFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {
// "level": "Early" (game object 1, transform 2), the script (3), "Holder" (4, 5) with the behaviour (6), "Late"
// (7, 8). The other file: "Elsewhere" (1, 2). Each game object is written just before its transform.
constexpr int64_t kScriptPath = 3;
constexpr int64_t kBehaviourPath = 6;

std::string DescribeLevel(const std::string& otherFile, const std::string& reference,
                          const std::string& gameObjectReference)
{
    return R"({ "externals": [ { "path": ")" + otherFile + R"(" } ],
        "scriptTypes": [ { "file": 0, "localID": 3 } ],
        "objects": [
            { "pathID": 1, "class": "GameObject", "fields": { "m_Name": "Early", "m_IsActive": true,
              "m_Component": [ { "first": 4, "second": { "m_FileID": 0, "m_PathID": 2 } } ] } },
            { "pathID": 2, "class": "Transform", "fields": { "m_GameObject": { "m_FileID": 0, "m_PathID": 1 } } },
            { "pathID": 3, "class": "MonoScript", "fields": { "m_Name": "References", "m_ClassName": "References",
              "m_Namespace": "Game", "m_AssemblyName": "ScriptFields.dll" } },
            { "pathID": 4, "class": "GameObject", "fields": { "m_Name": "Holder", "m_IsActive": true,
              "m_Component": [ { "first": 4, "second": { "m_FileID": 0, "m_PathID": 5 } },
                               { "first": 114, "second": { "m_FileID": 0, "m_PathID": 6 } } ] } },
            { "pathID": 5, "class": "Transform", "fields": { "m_GameObject": { "m_FileID": 0, "m_PathID": 4 } } },
            { "pathID": 6, "class": "MonoBehaviour", "scriptType": 0, "fields": {
              "m_GameObject": { "m_FileID": 0, "m_PathID": 4 }, "m_Enabled": 1,
              "m_Script": { "m_FileID": 0, "m_PathID": 3 },
              "target": )" +
           reference + R"(, "targets": [ )" + reference + R"( ], "objects": [ )" + gameObjectReference + R"( ] } },
            { "pathID": 7, "class": "GameObject", "fields": { "m_Name": "Late", "m_IsActive": true,
              "m_Component": [ { "first": 4, "second": { "m_FileID": 0, "m_PathID": 8 } } ] } },
            { "pathID": 8, "class": "Transform", "fields": { "m_GameObject": { "m_FileID": 0, "m_PathID": 7 } } }
        ] })";
}

constexpr const char* kOtherFile = R"({ "objects": [
    { "pathID": 1, "class": "GameObject", "fields": { "m_Name": "Elsewhere", "m_IsActive": false,
      "m_Component": [ { "first": 4, "second": { "m_FileID": 0, "m_PathID": 2 } } ] } },
    { "pathID": 2, "class": "Transform", "fields": { "m_GameObject": { "m_FileID": 0, "m_PathID": 1 } } } ] })";

// A reference to a path ID the level lacks must say so, or the writer refuses it.
std::string Reference(int fileID, int64_t pathID, bool missing)
{
    return R"({ "m_FileID": )" + std::to_string(fileID) + R"(, "m_PathID": )" + std::to_string(pathID) +
           (missing && fileID == 0 ? R"(, "missing": true })" : " }");
}

struct ReferenceCase
{
    const char* name;
    int fileID;           // 0 the level, 1 the other file
    int64_t pathID;       // the transform named; its game object is the path ID before it
    const char* expected; // the transform's game object's name; null when nothing holds the path ID
};
constexpr ReferenceCase kReferenceCases[] = {
    {"written before the behaviour", 0, 2, "Early"}, {"written after the behaviour", 0, 8, "Late"},
    {"in another file", 1, 2, "Elsewhere"},          {"missing from the level", 0, 99, nullptr},
    {"missing from the other file", 1, 99, nullptr},
};

// How the level is loaded: every object of the file, or the behaviour alone with what it names (the player's
// loads of single objects).
enum class LoadKind
{
    kWholeFile,
    kBehaviourAlone
};

class ScriptReferenceLoadTest : public ScriptedFilesTest
{
protected:
    // The object a managed field holds: null for none, else it must be the registered object of its ID.
    static Object* HeldObject(MonoObject* managed)
    {
        if (!managed)
            return nullptr;
        Object* object = FindObjectInInstanceIDMap(ScriptingObjectGetInstanceID(managed));
        EXPECT_NE(object, nullptr) << "a field holds an object that was never registered";
        EXPECT_EQ(ScriptingObjectGetCachedPtr(managed), object);
        return object;
    }

    static std::string NameOf(Object* object)
    {
        if (!object)
            return "null";
        GameObject* gameObject = object->GetClassID() == GameObject::kClassID
                                     ? static_cast<GameObject*>(object)
                                     : static_cast<Component*>(object)->GetGameObjectPtr();
        return gameObject ? gameObject->GetName() : "no game object";
    }
};
} // namespace

// Forward, backward, cross-file and missing targets of a single reference, an array element and a list element,
// loaded with the whole file and with the behaviour alone.
TEST_F(ScriptReferenceLoadTest, ReferencesResolveWhateverTheOrderOfTheirObjects)
{
    REQUIRE_FRESH_RUNTIME();
    StartHostWith({ORBEL_SCRIPT_FIELDS_ASSEMBLY});
    int index = 0;
    for (LoadKind kind : {LoadKind::kWholeFile, LoadKind::kBehaviourAlone}) {
        for (const ReferenceCase& reference : kReferenceCases) {
            SCOPED_TRACE(std::string(reference.name) +
                         (kind == LoadKind::kWholeFile ? ", whole file" : ", behaviour alone"));
            // Files of their own, so that no object of an earlier case is loaded already.
            const std::string level = "level" + std::to_string(index) + ".assets";
            const std::string other = "other" + std::to_string(index++) + ".assets";
            std::vector<uint8_t> bytes;
            WriteDescribed(kOtherFile, other, bytes);
            const bool missing = reference.expected == nullptr;
            WriteDescribed(DescribeLevel(other, Reference(reference.fileID, reference.pathID, missing),
                                         Reference(reference.fileID, reference.pathID - 1, missing)),
                           level, bytes);
            if (HasFatalFailure())
                return;
            // Missing targets too: the level must hold the reference, not a null the player reads anyway.
            ASSERT_TRUE(StoresReference(bytes, reference.fileID, reference.pathID));

            ReportLog log;
            if (kind == LoadKind::kWholeFile) {
                m_Manager->LoadFileCompletely(EngineString(level.c_str()));
            } else {
                // Its script first: a behaviour binds to a script already loaded.
                LoadObjectByInstanceID(IDOf(level.c_str(), kScriptPath));
                LoadObjectByInstanceID(IDOf(level.c_str(), kBehaviourPath));
            }
            EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();

            MonoBehaviour* behaviour = Loaded<MonoBehaviour>(level.c_str(), kBehaviourPath);
            ASSERT_NE(behaviour, nullptr);
            ASSERT_NE(behaviour->GetInstance(), nullptr);
            ManagedInstance fields(behaviour->GetClass(), behaviour->GetInstance());
            const char* file = reference.fileID == 0 ? level.c_str() : other.c_str();
            Object* transform = HeldObject(fields.Get<MonoObject*>("target"));
            EXPECT_EQ(NameOf(transform), reference.expected ? reference.expected : "null");
            if (reference.expected) {
                EXPECT_EQ(transform, Loaded<Transform>(file, reference.pathID));
            }

            MonoArray* targets = fields.Get<MonoArray*>("targets");
            ASSERT_NE(targets, nullptr);
            ASSERT_EQ(ScriptingArrayLength(targets), 1u);
            EXPECT_EQ(HeldObject(LoadScriptingReference(ScriptingArrayElements(targets))), transform);

            MonoObject* objects = fields.Get<MonoObject*>("objects");
            ASSERT_NE(objects, nullptr);
            ManagedInstance list(Mono().mono_object_get_class(objects), objects);
            ASSERT_EQ(list.Get<int32_t>("_size"), 1);
            Object* gameObject =
                HeldObject(LoadScriptingReference(ScriptingArrayElements(list.Get<MonoArray*>("_items"))));
            EXPECT_EQ(gameObject, reference.expected ? Loaded<GameObject>(file, reference.pathID - 1) : nullptr);
        }
    }
}
