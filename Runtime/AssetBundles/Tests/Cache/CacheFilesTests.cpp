#include "Runtime/AssetBundles/Tests/Support/CacheFixture.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"

namespace {
class CacheFiles : public CacheFixture
{
protected:
    EngineString Entry() const { return Root() + "/Acme_Game/entry"; }
    void WriteInfo(const std::string& text)
    {
        MakeFolder(Entry());
        WriteTextFile(Entry() + "/__info", text);
    }
};

TEST_F(CacheFiles, AnEntryInformationFileIsWrittenExactlyAndReadsBack)
{
    MakeFolder(Entry());
    CacheFileNames names;
    names.emplace_back("__data");
    const std::string expected = "-1\n5\n1\n__data\n";
    EXPECT_EQ(WriteEntryInfo(Entry(), names, 5), expected.size());
    EXPECT_EQ(ReadWholeFile(Entry() + "/__info"), expected);

    int64_t time = 0;
    CacheFileNames read;
    ASSERT_TRUE(ReadEntryInfo(Entry(), &time, &read));
    EXPECT_EQ(time, 5);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], "__data");
    if (const char* seeds = FuzzSeedFolder())
        WriteFuzzSeed(seeds, "entry-info", expected);
}

TEST_F(CacheFiles, TimesAfter2038AreKeptWhole)
{
    MakeFolder(Entry());
    const int64_t time = int64_t(1) << 33;
    CacheFileNames names;
    names.emplace_back("__data");
    EXPECT_NE(WriteEntryInfo(Entry(), names, time), 0u);
    int64_t read = 0;
    EXPECT_TRUE(ReadEntryInfo(Entry(), &read, nullptr));
    EXPECT_EQ(read, time);
}

// The text of an entry's "__info", whether it is valid (with or without the names asked for) and the names read.
struct EntryInfoCase
{
    const char* text;
    bool valid;
    size_t names;
};

TEST_F(CacheFiles, EntryInformationFilesOfEveryShape)
{
    const EntryInfoCase cases[] = {
        {"3\n5\n1\n__data\n", false, 0},        // not this format
        {"junk\n5\n1\n__data\n", false, 0},     // nor is a first line that is no number
        {"-1\nsoon\n1\n__data\n", false, 0},    // lines that hold no number are malformed
        {"-1\n5\n", false, 0},                  // no count
        {"-1\n5\n1\n", false, 0},               // a count without its names
        {"-1\n\n5\n\n2\na\nb\n", true, 2},      // empty lines are dropped
        {"-1\n5\n2\na\n", false, 0},            // fewer names than counted
        {"-1\n5\n0\nextra\n", true, 0},         // no names, a fourth line present
        {"-1\n5\n1000000\n__data\n", false, 0}, // a huge count is not believed
        {"-1\n5\n4294967296\n__data\n", false, 0},
        {"-1\n5\n1\n../escape\n", false, 0}, // names stay inside the entry folder
        {"-1\n5\n1\n..\n", false, 0},
    };
    for (const EntryInfoCase& entry : cases) {
        SCOPED_TRACE(entry.text);
        WriteInfo(entry.text);
        CacheFileNames names;
        names.emplace_back("before");
        int64_t time = -7;
        EXPECT_EQ(ReadEntryInfo(Entry(), nullptr, &names), entry.valid);
        // Without a list the names are checked all the same: a malformed file is no entry.
        EXPECT_EQ(ReadEntryInfo(Entry(), &time, nullptr), entry.valid);
        EXPECT_EQ(time, entry.valid ? 5 : -7);
        // A file that does not read leaves the list as it was, not half read.
        EXPECT_EQ(names.size(), entry.valid ? entry.names : 1u);
        if (!entry.valid && names.size() == 1) {
            EXPECT_EQ(names[0], "before");
        }
        // A count that was not believed never sized the list.
        EXPECT_LE(names.capacity(), 16u);
    }
}

TEST_F(CacheFiles, AFileAboveTheCapIsNotRead)
{
    WriteInfo("-1\n5\n1\n" + std::string(kMaxCacheInfoFileSize, 'n') + "\n");
    EXPECT_FALSE(ReadEntryInfo(Entry(), nullptr, nullptr));
    EXPECT_FALSE(ReadEntryInfo(Root() + "/missing", nullptr, nullptr));
}

struct CacheInfoCase
{
    const char* text;
    bool valid;
    int64_t expiration;
    int64_t oldest;
};

TEST_F(CacheFiles, CacheInformationFiles)
{
    const CacheInfoCase cases[] = {
        {"100", true, 100, -7},      // one line: the expiration alone
        {"100\n0\n", false, -7, -7}, // format below 1
        {"100\n1\n", false, -7, -7}, // no oldest time
        {"100\n1\n42\n", true, 100, 42}, {"", false, -7, -7},
        {"never\n", false, -7, -7}, // no number: the file counts as missing
        {"100\nx\n1\n", false, -7, -7},  {"8589934592\n1\n8589934593\n", true, 8589934592, 8589934593},
    };
    for (const CacheInfoCase& entry : cases) {
        SCOPED_TRACE(entry.text);
        WriteInfo(entry.text);
        int64_t expiration = -7, oldest = -7;
        EXPECT_EQ(ReadCacheInfo(Entry(), expiration, oldest), entry.valid);
        // A file that does not read leaves both values as they were.
        EXPECT_EQ(expiration, entry.expiration);
        EXPECT_EQ(oldest, entry.oldest);
    }
    if (const char* seeds = FuzzSeedFolder()) {
        WriteFuzzSeed(seeds, "cache-info", std::string(FormatCacheInfo(2147483647, 1700000000).c_str()));
        WriteFuzzSeed(seeds, "cache-info-short", std::string("100"));
    }
}

TEST_F(CacheFiles, TheDirectorySizeSumsFilesBelowAndLeavesLinksOut)
{
    MakeFolder(Entry() + "/inner");
    WriteTextFile(Entry() + "/a", std::string(10, 'a'));
    WriteTextFile(Entry() + "/inner/b", std::string(5, 'b'));
    ASSERT_EQ(symlink("/", (Entry() + "/root").c_str()), 0);
    ASSERT_EQ(symlink(Entry().c_str(), (Entry() + "/inner/loop").c_str()), 0);
    EXPECT_EQ(GetDirectorySize(Entry()), 15u);
    EXPECT_EQ(GetDirectorySize(Entry() + "/a"), 0u);
    EXPECT_EQ(GetDirectorySize(m_Folder / "missing"), 0u);
}

// A chain of folders as deep as paths go: the walk ends, counting what a file entry can still name.
TEST_F(CacheFiles, TheDirectorySizeOfFoldersNestedBeyondAPathEnds)
{
    const struct
    {
        size_t length;
        uint64_t size;
    } cases[] = {{kMaxFilePathLength - 2, 14}, {kMaxFilePathLength, 10}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.length);
        const EngineString top = m_Folder / std::to_string(entry.length).c_str();
        MakeFolder(top);
        WriteTextFile(top + "/a", std::string(10, 'a'));
        const EngineString deepest = MakeNestedFolders(top, entry.length);
        WriteTextFile(deepest + "/g", "gggg");
        ASSERT_EQ(mkdir((deepest + "/x").c_str(), 0777), 0);
        WriteTextFile(deepest + "/x/f", "too deep");
        EXPECT_EQ(GetDirectorySize(top), entry.size);
    }
}
} // namespace
