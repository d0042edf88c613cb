#include "Runtime/Files/ConfinedFolder.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A root with a folder and a file inside, and beside it an outside folder with a file that links lead to.
class ConfinedFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(Root().c_str(), 0700), 0);
        ASSERT_EQ(mkdir((Root() + "/inside").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(Outside().c_str(), 0700), 0);
        std::ofstream(Outside() + "/kept") << "outside";
        std::ofstream(Root() + "/inside/file") << "inside";
    }

    std::string Root() const { return std::string(m_Folder.Path().c_str()) + "/root"; }
    std::string Outside() const { return std::string(m_Folder.Path().c_str()) + "/outside"; }
    void Link(const std::string& target, const std::string& at) { ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0); }
    std::string OutsideText() const
    {
        std::ifstream file(Outside() + "/kept");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TemporaryFolder m_Folder;
};

TEST_F(ConfinedFolder, PathsAreNormalisedAndThoseThatLeaveTheRootAreRefused)
{
    EngineString relative;
    EXPECT_TRUE(GetPathBelowRoot("/a/b", "/a/b//c/./d/../e", relative));
    EXPECT_EQ(relative, "c/e");
    EXPECT_TRUE(GetPathBelowRoot("/a/b/", "/a/b", relative));
    EXPECT_EQ(relative, "");
    for (const char* path : {"/a/b/../c", "/a/bc", "/a", "a/b/c", "/a/b/c/../../../b/c"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(GetPathBelowRoot("/a/b", path, relative));
    }
    EXPECT_FALSE(GetPathBelowRoot("a", "../a/b", relative));
    EXPECT_EQ(OpenConfinedFile(Root(), Root() + "/../outside/kept", O_RDONLY), -1);
    EXPECT_EQ(errno, EXDEV);
}

TEST_F(ConfinedFolder, FilesAndFoldersOpenBelowTheRootAndAreMadeWhereAsked)
{
    const int file = OpenConfinedFile(Root(), Root() + "/made/deeper/file", O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(file, 0);
    EXPECT_EQ(write(file, "x", 1), 1);
    close(file);
    EXPECT_EQ(InspectConfinedPath(Root(), Root() + "/made/deeper/file"), ConfinedEntry::kFile);
    EXPECT_EQ(InspectConfinedPath(Root(), Root() + "/made"), ConfinedEntry::kFolder);
    EXPECT_EQ(InspectConfinedPath(Root(), Root() + "/nothing/here"), ConfinedEntry::kMissing);
    const int folder = OpenConfinedFolder(Root(), Root() + "/inside", false);
    EXPECT_GE(folder, 0);
    close(folder);
    EXPECT_EQ(OpenConfinedFolder(Root(), Root() + "/absent", false), -1);
    // A FIFO is no file to read or write: refused without waiting for a writer.
    ASSERT_EQ(mkfifo((Root() + "/fifo").c_str(), 0600), 0);
    EXPECT_EQ(OpenConfinedFile(Root(), Root() + "/fifo", O_RDONLY), -1);
}

TEST_F(ConfinedFolder, NoLinkBelowTheRootIsFollowed)
{
    Link(Outside() + "/kept", Root() + "/file-link");
    Link(Outside(), Root() + "/folder-link");
    Link(Outside(), Root() + "/inside/nested-link");

    for (const std::string& path : {Root() + "/file-link", Root() + "/folder-link/kept",
                                    Root() + "/inside/nested-link/kept", Root() + "/folder-link/new"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(OpenConfinedFile(Root(), path, O_WRONLY | O_CREAT | O_TRUNC), -1);
        EXPECT_EQ(errno, ELOOP);
    }
    EXPECT_EQ(OpenConfinedFolder(Root(), Root() + "/folder-link", true), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(InspectConfinedPath(Root(), Root() + "/file-link"), ConfinedEntry::kLink);
    EXPECT_EQ(InspectConfinedPath(Root(), Root() + "/folder-link/kept"), ConfinedEntry::kRefused);
    // Removing below a link is refused; a link itself goes as a link, a folder holding links goes without
    // following them.
    EXPECT_FALSE(RemoveConfinedPath(Root(), Root() + "/folder-link/kept"));
    EXPECT_TRUE(RemoveConfinedPath(Root(), Root() + "/folder-link"));
    EXPECT_TRUE(RemoveConfinedPath(Root(), Root() + "/inside"));
    EXPECT_EQ(InspectConfinedPath(Root(), Root() + "/inside"), ConfinedEntry::kMissing);
    EXPECT_TRUE(RemoveConfinedPath(Root(), Root()));
    EXPECT_EQ(access(Root().c_str(), F_OK), -1);
    EXPECT_EQ(OutsideText(), "outside");
    EXPECT_EQ(access((Outside() + "/new").c_str(), F_OK), -1);
}
} // namespace
