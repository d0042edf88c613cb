#include "Runtime/Files/DataPath.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct DataPathCase
{
    std::string folder;
    std::string path;
    DataPathError error;
    std::string resolved;
};

TEST(DataPath, JoinsNormalisedPathsAndRefusesThoseThatLeaveTheFolder)
{
    const DataPathCase cases[] = {
        {"Data", "level0", DataPathError::kNone, "Data/level0"},
        {"Data", "a/b.resS", DataPathError::kNone, "Data/a/b.resS"},
        {"Data", "a/../b", DataPathError::kNone, "Data/b"},
        {"Data", "a\\b\\..\\c", DataPathError::kNone, "Data/a/c"},
        {"Data", "./a//b/", DataPathError::kNone, "Data/a/b"},
        {"Data", "a/..b/c..", DataPathError::kNone, "Data/a/..b/c.."},
        {"Data/", "level0", DataPathError::kNone, "Data/level0"},
        {"/", "level0", DataPathError::kNone, "/level0"},
        {"", "a/./b", DataPathError::kNone, "a/b"},
        {"Data", "../x", DataPathError::kOutsideFolder, ""},
        {"Data", "a/../../x", DataPathError::kOutsideFolder, ""},
        {"Data", "x\\..\\..\\y", DataPathError::kOutsideFolder, ""},
        {"Data", "..", DataPathError::kOutsideFolder, ""},
        {"Data", "/etc/passwd", DataPathError::kAbsolute, ""},
        {"Data", "\\\\server\\share", DataPathError::kAbsolute, ""},
        {"Data", "C:/x", DataPathError::kDriveLetter, ""},
        {"Data", "c:x", DataPathError::kDriveLetter, ""},
        {"Data", std::string("a\0/../../x", 10), DataPathError::kEmbeddedNul, ""},
        {"Data", std::string("level0\0", 7), DataPathError::kEmbeddedNul, ""},
        {"Data", "", DataPathError::kEmpty, ""},
        {"Data", "./", DataPathError::kEmpty, ""},
        {"Data", "a/..", DataPathError::kEmpty, ""},
        {"Data", std::string(kMaxFilePathLength - 5, 'a'), DataPathError::kNone,
         "Data/" + std::string(kMaxFilePathLength - 5, 'a')},
        {"Data", std::string(kMaxFilePathLength - 4, 'a') + "a", DataPathError::kTooLong, ""},
    };
    for (const DataPathCase& c : cases) {
        EngineString out = "stale";
        EXPECT_EQ(ResolveDataPath(c.folder, c.path, out), c.error) << c.folder << " + " << c.path;
        EXPECT_EQ(std::string(out.c_str(), out.size()), c.resolved) << c.folder << " + " << c.path;
    }
}

TEST(DataPath, EveryErrorHasItsOwnText)
{
    EXPECT_STREQ(GetDataPathErrorText(DataPathError::kOutsideFolder), "the path climbs above its folder");
    EXPECT_STRNE(GetDataPathErrorText(DataPathError::kAbsolute), GetDataPathErrorText(DataPathError::kDriveLetter));
}
} // namespace

namespace {
// A data folder beside a folder outside it, with links of every kind in the data folder.
class DataPathLinks : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(Data().c_str(), 0700), 0);
        WriteTextFile(m_Outside / "secret", "outside");
        WriteTextFile(Data() + "/level0", "inside");
        ASSERT_EQ(mkdir((Data() + "/Sub").c_str(), 0700), 0);
        Link((m_Outside / "secret").c_str(), "linked-file");
        Link(m_Outside.Path().c_str(), "linked-folder");
        Link("level0", "inner-link");
        Link("../data/level0", "climbing-inner-link");
        Link((m_Outside / "absent").c_str(), "dangling");
        Link("loop", "loop");
        ASSERT_EQ(mkfifo((Data() + "/pipe").c_str(), 0600), 0);
    }

    EngineString Data() const { return m_Root / "data"; }
    void Link(const char* target, const char* name) { ASSERT_EQ(symlink(target, (Data() + "/" + name).c_str()), 0); }

    TemporaryFolder m_Root;
    TemporaryFolder m_Outside;
};

TEST_F(DataPathLinks, TheRealLocationMustStayInsideTheFolder)
{
    struct Case
    {
        const char* path;
        DataPathError error;
    };
    const Case cases[] = {
        {"level0", DataPathError::kNone},
        {"Sub", DataPathError::kNone},
        {"inner-link", DataPathError::kNone},
        {"climbing-inner-link", DataPathError::kNone},
        {"missing/deeper/file", DataPathError::kNone},
        {"linked-file", DataPathError::kLeavesFolder},
        {"linked-folder/secret", DataPathError::kLeavesFolder},
        {"Linked-Folder/secret", DataPathError::kLeavesFolder}, // reads would match it without case
        {"linked-folder/absent/file", DataPathError::kLeavesFolder},
        {"dangling", DataPathError::kLeavesFolder},
        {"loop/file", DataPathError::kLeavesFolder},
        {"pipe", DataPathError::kSpecialFile},
    };
    for (const Case& c : cases) {
        EngineString out = "stale";
        EXPECT_EQ(ResolveDataPath(Data(), c.path, out), c.error) << c.path;
        EXPECT_EQ(out.empty(), c.error != DataPathError::kNone) << c.path;
    }
    EXPECT_STRNE(GetDataPathErrorText(DataPathError::kLeavesFolder), GetDataPathErrorText(DataPathError::kSpecialFile));
}

TEST_F(DataPathLinks, TrustedFoldersAndALinkedDataFolderAreAccepted)
{
    EngineString out;
    const EngineString trusted[] = {m_Outside.Path()};
    EXPECT_EQ(ResolveDataPath(Data(), "linked-file", out, trusted), DataPathError::kNone);
    EXPECT_EQ(ResolveDataPath(Data(), "linked-folder/secret", out, trusted), DataPathError::kNone);
    EXPECT_EQ(ResolveDataPath(Data(), "pipe", out, trusted), DataPathError::kSpecialFile);

    // The folder itself may be a link: what counts is where its contents are.
    const EngineString linkedData = m_Root / "linked-data";
    ASSERT_EQ(symlink(Data().c_str(), linkedData.c_str()), 0);
    EXPECT_EQ(ResolveDataPath(linkedData, "level0", out), DataPathError::kNone);
    EXPECT_EQ(ResolveDataPath(linkedData, "linked-file", out), DataPathError::kLeavesFolder);

    // An empty folder is the current directory.
    LocalFileSystemScope<> fileSystem;
    ASSERT_TRUE(SetCurrentDirectory(Data().c_str()));
    EXPECT_EQ(ResolveDataPath("", "level0", out), DataPathError::kNone);
    EXPECT_EQ(out, "level0");
    EXPECT_EQ(ResolveDataPath("", "linked-folder/secret", out), DataPathError::kLeavesFolder);
}

// However the folder is written, a path is judged by where it really leads; a folder whose name only begins
// another's does not hold that other's files.
TEST_F(DataPathLinks, TheFolderIsJudgedByItsRealLocationHoweverItIsWritten)
{
    ASSERT_EQ(mkdir((m_Root / "data2").c_str(), 0700), 0);
    WriteTextFile(m_Root / "data2/other", "beside");
    Link("../data2/other", "sibling-link");
    struct Case
    {
        EngineString folder;
        const char* path;
        DataPathError error;
    };
    const Case cases[] = {
        {Data(), "sibling-link", DataPathError::kLeavesFolder},
        {Data() + "/", "sibling-link", DataPathError::kLeavesFolder},
        {Data() + "/./", "level0", DataPathError::kNone},
        {Data() + "/../data", "linked-file", DataPathError::kLeavesFolder},
        {Data() + "/../data", "inner-link", DataPathError::kNone},
        {Data() + "/Sub/..", "sibling-link", DataPathError::kLeavesFolder},
        {m_Root / "data2", "other", DataPathError::kNone},
        // No folder, so nothing below it either.
        {m_Root / "absent", "file", DataPathError::kNone},
    };
    for (const Case& c : cases) {
        EngineString out;
        EXPECT_EQ(ResolveDataPath(c.folder, c.path, out), c.error) << c.folder << " + " << c.path;
    }
}
} // namespace
