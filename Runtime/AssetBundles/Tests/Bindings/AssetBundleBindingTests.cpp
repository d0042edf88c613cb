// The managed AssetBundle, AssetBundleRequest and AssetBundleManifest, driven from scripts on bundles the data
// writer made, mounted under "archive:/" and opened as stream files.
#include "Runtime/Archives/ArchiveRedirectHandler.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/BundleFileNaming.h"
#include "Runtime/AssetBundles/Scripting/AssetBundleScriptBindings.h"
#include "Runtime/AssetBundles/Tests/Support/BundleFixture.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Loading/LoadOperationQueue.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Tools/DataWriter/BundleWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace asset_bundle_binding_tests {

const char* const kManifestBundle = R"({
  "name": "streamingassets",
  "container": [{"path": "assetbundlemanifest", "pathID": 2}],
  "objects": [{"pathID": 2, "class": "AssetBundleManifest", "fields": {
    "AssetBundleNames": [{"first": 0, "second": "a"}, {"first": 1, "second": "b"}, {"first": 2, "second": "c"}],
    "AssetBundlesWithVariant": [1],
    "AssetBundleInfos": [{"first": 0, "second": {"AssetBundleDependencies": [1]}},
                         {"first": 1, "second": {"AssetBundleHash": {"bytes[3]": 9}, "AssetBundleDependencies": [2]}},
                         {"first": 2, "second": {"AssetBundleDependencies": [0]}}]}}]
})";

const char* const kSceneBundle = R"({"name": "levels", "scenes": [
  {"path": "assets/level1.orbel", "file": {"objects": []}}]})";

class AssetBundleBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterAssetBundleClassCallbacks(); }

    void StartBundleScripts()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterAssetBundleScriptBindings), true);
        (void)registered;
        CommonStringTable::Create();
        Start(ORBEL_BUNDLE_SCRIPTS, "BundleScripts.dll");
        m_Files = CreateAssetFileManager();
        CreateAssetBundleManager();
    }

    void TearDown() override
    {
        DestroyLoadOperationQueue();
        DeleteAllObjects();
        if (m_Files)
            DestroyAssetFileManager();
        for (ArchiveStorageReader* reader : m_Readers) {
            GetArchiveRedirectHandler().UnmountArchive(*reader);
            reader->Release();
        }
        DestroyArchiveRedirectHandler();
        DestroyAssetBundleManager();
        ScriptBehaviourTest::TearDown();
    }

    // Writes, mounts and opens the bundle; its AssetBundle object, or null.
    AssetBundle* Mount(const char* json, const std::string& name)
    {
        std::string error;
        const std::string path = (m_Folder / name).c_str();
        if (!WriteBundleFromJson(json, m_Folder.Path().c_str(), path, error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return MountBundleFile(path.c_str(), *m_Files, m_Readers);
    }

    std::string WriteBundleFile(const std::string& json, const std::string& name)
    {
        std::string error;
        const std::string path = (m_Folder / name).c_str();
        EXPECT_TRUE(WriteBundleFromJson(json, m_Folder.Path().c_str(), path, error)) << error;
        return path;
    }

    // A static method of the scripts taking texts (or the bytes of a file), answering a text or a bool
    // ("True"/"False").
    std::string CallWithTexts(const char* method, std::initializer_list<std::string> texts,
                              const std::string* fileBytes = nullptr)
    {
        ManagedCall call(GetScriptingMethod("BundleScripts.dll", "BundleTests", "BundleCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        for (const std::string& text : texts)
            call.AddString(text.c_str());
        if (fileBytes) {
            const std::string bytes = ReadWholeFile(EngineString(fileBytes->c_str()));
            MonoArray* array = NewScriptingArray(GetScriptingManager()->GetCorlibClassCache().byte, bytes.size());
            std::memcpy(ScriptingArrayElements(array), bytes.data(), bytes.size());
            call.AddArray(array);
        }
        MonoObject* result = call.Invoke(nullptr);
        if (!result)
            return std::string();
        if (Mono().mono_object_get_class(result) != Mono().mono_get_string_class())
            return *static_cast<bool*>(Mono().mono_object_unbox(result)) ? "True" : "False";
        const EngineString text = ScriptingStringToStdString(reinterpret_cast<MonoString*>(result));
        return std::string(text.c_str(), text.size());
    }

    // A static method of the scripts taking the bundle (and a text), answering a text.
    std::string Call(const char* method, AssetBundle& bundle, const char* argument = nullptr)
    {
        ManagedCall call(GetScriptingMethod("BundleScripts.dll", "BundleTests", "BundleCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        call.AddObject(ScriptingWrapperFor(&bundle));
        if (argument)
            call.AddString(argument);
        MonoObject* result = call.Invoke(nullptr);
        if (!result)
            return std::string();
        const EngineString text = ScriptingStringToStdString(reinterpret_cast<MonoString*>(result));
        return std::string(text.c_str(), text.size());
    }

    TemporaryFolder m_Folder;
    LocalFileSystemScope<> m_FileSystem;
    AssetFileManager* m_Files = nullptr;
    std::vector<ArchiveStorageReader*> m_Readers;
};

TEST_F(AssetBundleBindingTest, ScriptsLoadAssetsAndQueryTheManifest)
{
    REQUIRE_FRESH_RUNTIME();
    StartBundleScripts();
    AssetBundle* bundle = Mount(kManifestBundle, "manifest.bundle");
    ASSERT_NE(bundle, nullptr);
    ReportCapture capture;
    EXPECT_EQ(Call("AssetsAndManifest", *bundle), "False True False\n"
                                                  "assetbundlemanifest|0\n"
                                                  "True\n"
                                                  "True\n"
                                                  "a,b,c|b\n"
                                                  "b,c|a\n"
                                                  "True False\n"
                                                  "True True 1\n"
                                                  "1 1 True\n"
                                                  "ArgumentException: The input asset name cannot be empty.\n");
    EXPECT_NE(capture.Finish().find("AssetBundle with name \"zz\" doesn't exist in the AssetBundleManifest."),
              std::string::npos);
}

// Names are matched with A-Z folded to lower case and nothing else folded: the stored paths are lower case, so a
// capital outside ASCII finds nothing.
TEST_F(AssetBundleBindingTest, ContainsIgnoresTheCaseOfASCIILettersOnly)
{
    REQUIRE_FRESH_RUNTIME();
    StartBundleScripts();
    AssetBundle* bundle = Mount(R"({"name": "stones",
        "container": [{"path": "assets/textures/stone.png", "pathID": 2}, {"path": "assets/grüße.txt", "pathID": 3}],
        "objects": [{"pathID": 2, "class": "TextAsset", "fields": {"m_Name": "stone", "m_Script": "S"}},
                    {"pathID": 3, "class": "TextAsset", "fields": {"m_Name": "grüße", "m_Script": "G"}}]})",
                                "stones.bundle");
    ASSERT_NE(bundle, nullptr);
    const struct
    {
        const char* name;
        bool found;
    } cases[] = {
        {"assets/textures/stone.png", true},
        {"ASSETS/Textures/Stone.PNG", true},
        {"Assets\\Textures\\STONE.png", true},
        {"STONE", true},
        {"Stone.Png", true},
        {"assets/textures/stonf.png", false},
        {"ASSETS/GRüßE.TXT", true},
        {"assets/grÜße.txt", false},
        {"GRüßE", true},
        {"grÜße", false},
    };
    std::string names, expected;
    for (const auto& c : cases) {
        names += std::string(names.empty() ? "" : "|") + c.name;
        expected += c.found ? "True\n" : "False\n";
    }
    EXPECT_EQ(Call("ContainsEach", *bundle, names.c_str()), expected);
}

TEST_F(AssetBundleBindingTest, AssetLoadsRefuseAStreamedSceneBundle)
{
    REQUIRE_FRESH_RUNTIME();
    StartBundleScripts();
    AssetBundle* bundle = Mount(kSceneBundle, "levels.bundle");
    ASSERT_NE(bundle, nullptr);
    const std::string refused =
        "InvalidOperationException: This method cannot be used on a streamed scene AssetBundle.\n";
    EXPECT_EQ(Call("Scenes", *bundle), "True assets/level1.orbel|0\n" + refused + refused + refused + refused);
}

TEST_F(AssetBundleBindingTest, ScriptsLoadBundlesFromFilesAndMemoryAndUnloadThem)
{
    REQUIRE_FRESH_RUNTIME();
    StartBundleScripts();
    const std::string fresh = WriteBundleFile(R"({"name": "fresh", "compression": "lzma-streamed",
        "container": [{"path": "assets/greeting.txt", "pathID": 2}],
        "objects": [{"pathID": 2, "class": "TextAsset", "fields": {"m_Name": "greeting", "m_Script": "Fresh"}}]})",
                                              "fresh.bundle");
    const std::string old = WriteBundleFile(R"({"name": "old", "layoutVersion": 1,
        "container": [{"path": "assets/greeting.txt", "pathID": 2}],
        "objects": [{"pathID": 2, "class": "TextAsset", "fields": {"m_Name": "greeting", "m_Script": "Old"}}]})",
                                            "old.bundle");
    EXPECT_EQ(CallWithTexts("StartLoads", {fresh, old}), "True True\nFalse True\n");
    int frames = 0;
    while (CallWithTexts("LoadsDone", {}) != "True" && frames < 20000) {
        GetLoadOperationQueue().Update();
        Thread::Sleep(0.001);
        ++frames;
    }
    EXPECT_GE(frames, 1) << "done only in a later frame";
    EXPECT_EQ(CallWithTexts("FinishLoads", {}, &fresh), "Fresh Old\n"
                                                        "70,114,101,115,104\n"
                                                        "True Old\n"
                                                        "Fresh 1\n"
                                                        "NullReferenceException: \n");
}

} // namespace asset_bundle_binding_tests
