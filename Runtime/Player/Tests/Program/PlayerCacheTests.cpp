// The bundle cache through the real program: the sample's keeper waits for the cache's index and reports it; a
// cache root full of junk information files changes nothing the run depends on.
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr const char* kKeeperCacheLine = "Keeper cache ready True, expiration 12960000 s\n";

class PlayerCacheTest : public PlayerUserDataTest
{
protected:
    fs::path Root() const { return m_DataHome / "Orbel" / "Loomtrack" / "Cache"; }
    // The sample's company and product names as one folder name.
    fs::path SampleCache() const { return Root() / "Orbel Samples_Courtyard"; }

    static void ExpectCleanEnd(const RunResult& result)
    {
        EXPECT_EQ(result.exitCode, 0) << result.output;
        for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer"})
            EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(kKeeperCacheLine), std::string::npos) << result.output;
    }
};

// An expired cache of another game goes at start-up; the sample's own, stamped as expired too, is refreshed and
// stays with its entry.
TEST_F(PlayerCacheTest, TheKeeperWaitsForTheCacheAndExpiredCachesGo)
{
    CopySampleData();
    WriteFile(Root() / "Old Game" / "__info", "5\n1\n0\n");
    WriteFile(Root() / "Old Game" / "entry" / "__data", "old");
    WriteFile(SampleCache() / "__info", "5\n1\n0\n");
    WriteFile(SampleCache() / "entry" / "__data", "kept");
    WriteFile(SampleCache() / "entry" / "__info", "-1\n" + std::to_string(GetCacheTimeNow()) + "\n1\n__data\n");

    ExpectCleanEnd(RunToItsEnd("-batchmode -nolog"));
    EXPECT_FALSE(fs::exists(Root() / "Old Game"));
    EXPECT_TRUE(fs::exists(SampleCache() / "entry" / "__data"));
    int64_t expiration = 0, oldest = 0;
    ASSERT_TRUE(ParseCacheInfo(ReadFile(SampleCache() / "__info"), expiration, oldest));
    EXPECT_GT(expiration, GetCacheTimeNow());
}

// A game that quits in its first frame while its cache and the list of caches are still being read: the index
// threads are stopped and joined while the file system they read through is still there (the address flavour
// reports any use of it after it has gone), and the run ends cleanly.
TEST_F(PlayerCacheTest, QuittingWhileTheIndexIsReadStopsItBeforeTheFileSystemGoes)
{
    CopySampleDataWithFixtureScene(ORBEL_CACHE_QUIT_DATA);
    const std::string stamp = "-1\n" + std::to_string(GetCacheTimeNow()) + "\n1\n__data\n";
    for (const fs::path& cache : {SampleCache(), Root() / "Other Game"})
        for (int entry = 0; entry < 2000; ++entry) {
            const fs::path folder = cache / ("entry" + std::to_string(entry));
            WriteFile(folder / "__info", stamp);
            WriteFile(folder / "a" / "b" / "c" / "__data", "data");
        }

    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer"})
        EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("QuitEarly cache ready False, caches 2\n"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::exists(SampleCache() / "entry1999" / "a" / "b" / "c" / "__data"));
}

// Information files of junk, with a count of four billion names and a line of a megabyte: the entries count as
// missing (their time 5 would have expired them; unread, they are kept), the caches keep their computed
// expiration, and the run ends by itself.
TEST_F(PlayerCacheTest, JunkInformationFilesCountAsMissing)
{
    CopySampleData();
    const std::string megabyteLine(1 << 20, 'x');
    WriteFile(SampleCache() / "__info", "\x01junk\n\xff\n");
    WriteFile(SampleCache() / "counted" / "__info", "-1\n5\n4294967296\n__data\n");
    WriteFile(SampleCache() / "long" / "__info", "-1\n5\n1\n" + megabyteLine + "\n");
    WriteFile(SampleCache() / "junk" / "__info", std::string("-1\0\n-\n\n", 7));
    WriteFile(Root() / "Other Game" / "__info", megabyteLine + "\n1\n0\n");
    WriteFile(Root() / "Other Game" / "entry" / "__info", "-9\n-5\n-1\n");

    ExpectCleanEnd(RunToItsEnd("-batchmode -nolog"));
    for (const char* entry : {"counted", "long", "junk"})
        EXPECT_TRUE(fs::exists(SampleCache() / entry / "__info")) << entry;
    EXPECT_TRUE(fs::exists(Root() / "Other Game" / "entry"));
    // The cache's own file is written anew; the oldest entry is one of the unstamped ones.
    int64_t expiration = 0, oldest = -1;
    EXPECT_TRUE(ParseCacheInfo(ReadFile(SampleCache() / "__info"), expiration, oldest));
    EXPECT_EQ(oldest, 0);
}
} // namespace
