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
#include "Runtime/Loading/LoadOperationQueue.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Tools/DataWriter/BundleWriter.h"

#include <gtest/gtest.h>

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

    std::string Call(const char* method, AssetBundle& bundle)
    {
        ManagedCall call(GetScriptingMethod("BundleScripts.dll", "BundleTests", "BundleCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        call.AddObject(ScriptingWrapperFor(&bundle));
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

} // namespace asset_bundle_binding_tests
