#include "Runtime/Archives/ArchiveFileSystemHandler.h"
#include "Runtime/Files/ChainFileSystemHandler.h"
#include "Runtime/Files/DataPath.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Tools/DataWriter/ArchivePacker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace player_data_archive_tests {
// The local handler with the paths it was asked about, to show which handler answered.
class LoggingLocalHandler : public LocalFileSystemHandler
{
public:
    bool Exists(FileEntry& entry) override
    {
        asked.push_back(entry.GetPath());
        return LocalFileSystemHandler::Exists(entry);
    }
    uint64_t Size(FileEntry& entry) override
    {
        asked.push_back(entry.GetPath());
        return LocalFileSystemHandler::Size(entry);
    }
    std::vector<std::string> asked;
};

PackedArchiveNode Node(const char* path, const std::string& bytes, uint32_t flags = 0)
{
    return PackedArchiveNode{path, std::vector<uint8_t>(bytes.begin(), bytes.end()), flags};
}

// A data folder whose "data.orbel3d" the data writer packs; "Resources" lies in both, with one file each.
class PlayerDataArchiveTest : public testing::Test
{
protected:
    PlayerDataArchiveTest()
    {
        m_Local = NewWithLabel<LoggingLocalHandler>(kMemFile);
        CreateFileSystem(m_Local, NewWithLabel<MemoryFileSystemHandler>(kMemFile, "mem:/"));
        GetFileSystem()->SetCurrentDirectory(m_Folder.Path().c_str());
        mkdir((m_Folder / "Resources").c_str(), 0755);
        WriteTextFile(m_Folder / "Resources/loose", "on disk");
        WriteTextFile(m_Folder / "globalgamemanagers", "the disk's copy, longer");
    }
    ~PlayerDataArchiveTest() override { DestroyFileSystem(); }

    EngineString Archive() const { return m_Folder / "data.orbel3d"; }
    void PackArchive(ArchivePackOptions options = ArchivePackOptions())
    {
        std::string error;
        ASSERT_TRUE(::PackArchive({Node("Resources", "", kArchiveNodeDirectory), Node("Resources/packed", "packed"),
                                   Node("globalgamemanagers", "managers"), Node("level0", "scene")},
                                  options, Archive().c_str(), error))
            << error;
    }
    std::string Mount()
    {
        ReportCapture capture;
        MountPlayerDataArchive(m_Folder.Path(), Archive());
        return capture.Finish();
    }
    bool LocalWasAskedAbout(const std::string& name) const
    {
        for (const std::string& path : m_Local->asked) {
            if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0)
                return true;
        }
        return false;
    }

    TemporaryFolder m_Folder;
    LoggingLocalHandler* m_Local;
};

TEST_F(PlayerDataArchiveTest, TheArchiveAnswersDataFolderPathsBeforeTheDisk)
{
    PackArchive();
    EXPECT_EQ(Mount(), "");
    FileSystem* files = GetFileSystem();
    ASSERT_NE(files->GetPlayerDataArchiveHandler(), nullptr);
    ASSERT_NE(files->GetDefaultHandler(), files->GetLocalHandler());
    EXPECT_STREQ(files->GetDefaultHandler()->GetName(), "Chain");
    m_Local->asked.clear();
    for (const EngineString& path : {m_Folder / "globalgamemanagers", EngineString("globalgamemanagers")}) {
        SCOPED_TRACE(path);
        FileEntry entry(path.c_str());
        EXPECT_TRUE(entry.Exists());
        EXPECT_EQ(entry.Size(), 8u); // the node's, not the disk file's
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFileOpenRead));
        EXPECT_EQ(file.GetEntry().m_FileHandler, files->GetPlayerDataArchiveHandler());
    }
    EXPECT_FALSE(LocalWasAskedAbout("globalgamemanagers"));
    // What only the disk holds is still found there.
    EXPECT_TRUE(FileEntry((m_Folder / "Resources/loose").c_str()).Exists());
    EXPECT_TRUE(LocalWasAskedAbout("Resources/loose"));
    // A path only the archive holds passes the data path checks.
    EXPECT_EQ(CheckDataPathLocation(m_Folder.Path().c_str(), (m_Folder / "level0").c_str()), DataPathError::kNone);
    EXPECT_TRUE(FileEntry("level0").Exists());
}

TEST_F(PlayerDataArchiveTest, AFolderInBothListsTheArchivesChildrenFirst)
{
    PackArchive();
    ASSERT_EQ(Mount(), "");
    FileEntryInfoList found(kMemFile);
    ASSERT_TRUE(GetFileSystem()->Enumerate((m_Folder / "Resources").c_str(), found, false, 0));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(EngineString(found[0].path), m_Folder / "Resources/packed");
    EXPECT_EQ(EngineString(found[1].path), m_Folder / "Resources/loose");
}

TEST_F(PlayerDataArchiveTest, ASecondMountIsRefusedAndAFolderWithoutTheArchiveMountsNothing)
{
    EXPECT_EQ(Mount(), "");
    EXPECT_EQ(GetFileSystem()->GetPlayerDataArchiveHandler(), nullptr);
    EXPECT_EQ(GetFileSystem()->GetDefaultHandler(), GetFileSystem()->GetLocalHandler());
    PackArchive();
    ASSERT_EQ(Mount(), "");
    FileSystemHandler* chain = GetFileSystem()->GetDefaultHandler();
    EXPECT_EQ(Mount(), "Player data archive is already mounted!\n");
    EXPECT_EQ(GetFileSystem()->GetDefaultHandler(), chain);
}

TEST_F(PlayerDataArchiveTest, ADamagedArchiveIsReportedAndChangesNothing)
{
    struct Damage
    {
        const char* name;
        void (*apply)(const EngineString& archive);
    };
    const Damage damages[] = {
        {"cut in half",
         [](const EngineString& archive) {
             std::filesystem::resize_file(archive.c_str(), std::filesystem::file_size(archive.c_str()) / 2);
         }},
        {"no container", [](const EngineString& archive) { WriteTextFile(archive, "not an archive at all"); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        PackArchive();
        damage.apply(Archive());
        const std::string output = Mount();
        EXPECT_NE(output.find("Failed to install Player data archive: " + std::string(Archive().c_str()) + "!\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(GetFileSystem()->GetPlayerDataArchiveHandler(), nullptr);
        EXPECT_EQ(GetFileSystem()->GetDefaultHandler(), GetFileSystem()->GetLocalHandler());
        EXPECT_EQ(FileEntry("globalgamemanagers").Size(), 23u); // the disk's
    }
}
} // namespace player_data_archive_tests
