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
#include <unistd.h>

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

    // A static method of CachingCalls, with the string argument when one is given.
    std::string Call(const char* method, const char* argument = nullptr)
    {
        ManagedCall call(GetScriptingMethod("CachingScripts.dll", "CachingTests", "CachingCalls", method));
        EXPECT_TRUE(call.HasMethod());
        if (argument)
            call.AddString(argument);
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
    ASSERT_TRUE(CreateDirectoryRecursive(root + "/gone"));
    // A cache of more bytes than an int32 holds (a sparse file: its length, not its blocks, counts).
    ASSERT_TRUE(CreateDirectoryRecursive(root + "/big/e"));
    WriteTextFile(root + "/big/e/__data", "");
    ASSERT_EQ(truncate((root + "/big/e/__data").c_str(), 3ll << 30), 0);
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
    const std::string seen = Call("Run", url);
    const std::string log = capture.Finish();
    EXPECT_EQ(seen, "True True True\n"
                    "12960000\n"
                    "False False False False\n"
                    "-1 False\n"
                    "True True False\n"
                    "True 0 0\n" +
                        std::string(GetCompanyProductName().c_str()) + " same True\n" + "a 0 True\n" +
                        "big 2147483647 True\n" + "gone 0 True\n");
    EXPECT_EQ(CountOccurrences(log, "Cache expiration may not be higher then 12960000"), 1u);
    EXPECT_TRUE(IsDirectoryCreated(m_Folder / "Orbel/Loomtrack/x"));
    EXPECT_TRUE(IsDirectoryCreated(root + "/a/b"));
    EXPECT_TRUE(IsDirectoryCreated(root + "/gone"));
    EXPECT_TRUE(IsDirectoryCreated(entry));
    int64_t time = 0;
    ASSERT_TRUE(ReadEntryInfo(entry, &time, nullptr));
    EXPECT_GT(time, written);

    // CleanCache refuses while this process uses an entry, and empties the cache once it does not.
    manager.GetCurrentCache().LockEntry(entry);
    EXPECT_EQ(Call("Clean"), "False");
    EXPECT_TRUE(IsFileCreated(entry + "/__data"));
    manager.UnlockEntry(entry);
    EXPECT_EQ(Call("Clean"), "True");
    EXPECT_FALSE(IsDirectoryCreated(current));
}

} // namespace caching_script_binding_tests
