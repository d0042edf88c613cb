// The bundle cache through the real program: the sample's keeper waits for the cache's index and reports it; a
// cache root full of junk information files changes nothing the run depends on.
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace player_cache_tests {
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

// Links planted in the cache: to a file outside it, or to a folder outside with files, a sub-folder and information
// files of its own (an expired entry among them). The start-up refresh, index, expiry and clean leave everything
// outside as it was, byte for byte, say once for each path they refused, and the run goes on.
struct PlantedLinkCase
{
    const char* name;
    const char* at; // below the cache root; "@" stands for the sample's cache folder
    bool toFolder;  // to the outside folder, else to the outside file
};

const PlantedLinkCase kPlantedLinkCases[] = {
    {"CacheInfo", "@/__info", false}, {"EntryInfo", "@/entry/__info", false}, {"Temp", "Temp", true},
    {"EntryFolder", "@/entry", true}, {"VersionFolder", "@/entry@3", true},   {"CacheFolder", "@", true},
};

void PrintTo(const PlantedLinkCase& test, std::ostream* out)
{
    *out << test.name;
}

// Every file below the folder with its bytes, by path.
std::map<std::string, std::string> FilesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = ReadFile(entry.path());
    return files;
}

class PlayerCacheLinkTest : public PlayerCacheTest, public testing::WithParamInterface<PlantedLinkCase>
{
};

TEST_P(PlayerCacheLinkTest, NothingOutsideTheCacheIsTouchedAndEachRefusalIsSaidOnce)
{
    const PlantedLinkCase& test = GetParam();
    CopySampleData();
    const fs::path outside = m_Folder / "outside";
    const std::string expired = "-1\n5\n1\n__data\n";
    WriteFile(outside / "kept.txt", "kept outside");
    WriteFile(outside / "__info", "5\n1\n0\n");
    WriteFile(outside / "sub" / "deeper.txt", "deeper");
    WriteFile(outside / "expired" / "__info", expired);
    WriteFile(outside / "expired" / "__data", "data");
    WriteFile(outside / "entry" / "__info", expired);
    // The sample's cache with an entry and the temporary folder with a half-written one, where no link is planted.
    WriteFile(SampleCache() / "__info", "5\n1\n0\n");
    WriteFile(SampleCache() / "entry" / "__info", "-1\n" + std::to_string(GetCacheTimeNow()) + "\n1\n__data\n");
    WriteFile(Root() / "Temp" / "0123" / "__data", "half");
    const std::string at = test.at;
    const fs::path link = at == "@" ? SampleCache() : at[0] == '@' ? SampleCache() / at.substr(2) : Root() / at;
    fs::remove_all(link);
    fs::create_directories(link.parent_path());
    fs::create_symlink(test.toFolder ? outside : outside / "kept.txt", link);
    const std::map<std::string, std::string> before = FilesBelow(outside);

    const RunResult result = RunToItsEnd("-batchmode -nolog");
    ExpectCleanEnd(result);
    EXPECT_EQ(FilesBelow(outside), before) << result.output;
    EXPECT_TRUE(fs::is_symlink(link)) << "the link itself is left as it is";
    // What the start-up clean is for still happens where no link is in the way.
    if (std::string(test.name) != "Temp") {
        EXPECT_FALSE(fs::exists(Root() / "Temp" / "0123")) << result.output;
    }
    const std::string refusal = "The bundle cache does not follow the link at or above '";
    EXPECT_NE(result.output.find(refusal), std::string::npos) << result.output;
    std::istringstream lines(result.output);
    std::map<std::string, int> said;
    for (std::string line; std::getline(lines, line);)
        if (line.find(refusal) != std::string::npos)
            ++said[line];
    for (const auto& [line, count] : said)
        EXPECT_EQ(count, 1) << line;
}

INSTANTIATE_TEST_SUITE_P(Rows, PlayerCacheLinkTest, testing::ValuesIn(kPlantedLinkCases),
                         [](const testing::TestParamInfo<PlantedLinkCase>& info) { return info.param.name; });
} // namespace player_cache_tests
