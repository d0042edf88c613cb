// A module's cache of managed classes follows the script domain: built once on first use, dropped before the
// domain unloads and filled anew, once, after it loads again.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/ModuleScriptingCache.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

namespace {
struct CountedRecord
{
    static inline int fills = 0;
    MonoClass* vector2 = nullptr;
    MonoClass* missing = nullptr;
    static void FillEntries(CountedRecord& record)
    {
        ++fills;
        record.vector2 = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "Vector2");
        record.missing = GetScriptingClassOrError(kEngineAssemblyName, "OrbelEngine", "NoSuchClass");
    }
};
using CountedCache = ModuleScriptingCache<CountedRecord>;

class ModuleScriptingCacheTest : public ScriptBehaviourTest
{
};

TEST_F(ModuleScriptingCacheTest, FirstUseBuildsOnceAndEachDomainLoadFillsANewRecordOnce)
{
    REQUIRE_FRESH_RUNTIME();
    Start(ORBEL_GAME_SCRIPTS_ASSEMBLY, "GameScripts.dll");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CountedCache::Peek(), nullptr);
    ReportCapture capture;
    const CountedRecord* first = &CountedCache::Get();
    EXPECT_EQ(&CountedCache::Get(), first);
    EXPECT_EQ(CountedRecord::fills, 1);
    EXPECT_NE(first->vector2, nullptr);
    // A required entry that is missing is reported and stays null.
    EXPECT_EQ(first->missing, nullptr);
    EXPECT_NE(capture.Finish().find("Unable to find type [OrbelEngine.dll]OrbelEngine.NoSuchClass"), std::string::npos);

    // A reload clears and refills through the callbacks registered once: one fill, a new record.
    ReportCapture reload;
    ASSERT_EQ(m_Manager->ReloadAssemblies(), 0);
    reload.Finish();
    EXPECT_EQ(CountedRecord::fills, 2);
    ASSERT_NE(CountedCache::Peek(), nullptr);
    EXPECT_NE(CountedCache::Peek(), first);
    EXPECT_EQ(CountedCache::Peek()->vector2, GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "Vector2"));
    CountedCache::Clear();
    EXPECT_EQ(CountedCache::Peek(), nullptr);
}
} // namespace
