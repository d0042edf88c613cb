// The managed Caching class over the caching manager, driven from a script.
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/AssetBundles/Scripting/CachingScriptBindings.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace caching_script_binding_tests {

class CachingScriptBindingTest : public ScriptBehaviourTest
{
protected:
    CachingScriptBindingTest() : m_Data("XDG_DATA_HOME", m_Folder.Path().c_str()) {}

    void TearDown() override
    {
        DestroyCachingManager();
        ScriptBehaviourTest::TearDown();
    }

    std::string Run(const char* url)
    {
        ManagedCall call(GetScriptingMethod("CachingScripts.dll", "CachingTests", "CachingCalls", "Run"));
        EXPECT_TRUE(call.HasMethod());
        call.AddString(url);
        MonoObject* result = call.Invoke(nullptr);
        if (!result)
            return std::string();
        const EngineString text = ScriptingStringToStdString(reinterpret_cast<MonoString*>(result));
        return std::string(text.c_str(), text.size());
    }

    TemporaryFolder m_Folder;
    LocalFileSystemScope<> m_Scope;
    ScopedEnvironment m_Data;
};

TEST_F(CachingScriptBindingTest, ScriptsReadAndChangeTheCache)
{
    REQUIRE_FRESH_RUNTIME();
    static const bool registered = (AddInternalCallRegistration(&RegisterCachingScriptBindings), true);
    (void)registered;
    Start(ORBEL_CACHING_SCRIPTS, "CachingScripts.dll");

    const EngineString root = m_Folder / "Orbel/Loomtrack/Cache";
    const EngineString current = root + "/" + GetCompanyProductName();
    const char* url = "http://host/levels.bundle";
    Hash128 version;
    version.hashData.u64[0] = 7;
    const EngineString entry = current + "/" + BundleCache::GetEntryName(url, version);
    ASSERT_TRUE(CreateDirectoryRecursive(entry));
    ASSERT_TRUE(CreateDirectoryRecursive(m_Folder / "Orbel/Loomtrack/x"));
    ASSERT_TRUE(CreateDirectoryRecursive(root + "/a/b"));
    WriteTextFile(entry + "/__data", "0123456789");
    CacheFileNames names;
    names.emplace_back("__data");
    const int64_t written = GetCacheTimeNow() - 1000;
    ASSERT_NE(WriteEntryInfo(entry, names, written), 0u);
    CachingManager& manager = GetCachingManager();
    manager.GetCurrentCache().WaitForIndex();
    // The list's indices are read on a thread of their own: complete before the script asks for them.
    manager.GetCacheList();
    manager.WaitForCacheList();

    ReportCapture capture;
    const std::string seen = Run(url);
    const std::string log = capture.Finish();
    EXPECT_EQ(seen, "True True True\n"
                    "12960000\n"
                    "False False False\n"
                    "-1 False\n"
                    "True True False\n"
                    "True 0 0\n" +
                        std::string(GetCompanyProductName().c_str()) + " True True\n" + "a False True\n");
    EXPECT_EQ(CountOccurrences(log, "Cache expiration may not be higher then 12960000"), 1u);
    EXPECT_TRUE(IsDirectoryCreated(m_Folder / "Orbel/Loomtrack/x"));
    EXPECT_TRUE(IsDirectoryCreated(root + "/a/b"));
    EXPECT_TRUE(IsDirectoryCreated(entry));
    int64_t time = 0;
    ASSERT_TRUE(ReadEntryInfo(entry, &time, nullptr));
    EXPECT_GT(time, written);
}

} // namespace caching_script_binding_tests
