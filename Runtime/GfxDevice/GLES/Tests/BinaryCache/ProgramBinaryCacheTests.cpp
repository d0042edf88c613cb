#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Hash/ComputeHash.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
const char kCacheVertexSource[] = "#version 450\n"
                                  "layout(location = 0) in vec4 position;\n"
                                  "void main() { gl_Position = position; }\n";
const char kCacheFragmentSource[] = "#version 450\n"
                                    "out vec4 color;\n"
                                    "void main() { color = vec4(0.25, 0.5, 0.75, 1.0); }\n";
// The user that tests hand folders to when they need a stranger's folder.
constexpr uid_t kOtherUser = 65534;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string FormatBytes(uint32_t format)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(format >> (8 * i));
    return bytes;
}

// The key built independently of the code under test: format 1, then the MD5 of "5.3.5p8\0" + the name.
std::string ExpectedKey(const std::string& operatingSystemName)
{
    const std::string hashed = std::string("5.3.5p8", 8) + operatingSystemName;
    uint8_t digest[kMD5Size];
    EXPECT_TRUE(ComputeMD5(hashed.data(), hashed.size(), digest));
    return FormatBytes(1) + std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

size_t CountEntries(const EngineString& folder)
{
    size_t count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            count += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
        closedir(dir);
    }
    return count;
}

EngineString g_TestSystemName;

void TestNames(EngineString& company, EngineString& product)
{
    company = "Co";
    product = "Game";
}

// A temporary cache folder of the test's own, through the process's file system and folder queries.
class ProgramBinaryCacheFolder : public testing::Test
{
protected:
    ProgramBinaryCacheFolder() : m_Temp("TMPDIR", m_Folder.Path())
    {
        SetCompanyProductNamesQuery(TestNames);
        g_TestSystemName = kDefaultOperatingSystemName;
        CloseProgramBinaryCache();
        EXPECT_TRUE(CreateDirectoryRecursive(m_Folder / "Co/Game"));
    }
    ~ProgramBinaryCacheFolder() override
    {
        CloseProgramBinaryCache();
        SetCompanyProductNamesQuery(nullptr);
    }

    EngineString CacheFolder() const { return m_Folder / "Co/Game/OrbelShaderCache/"; }
    EngineString InCache(const char* name) const { return CacheFolder() + name; }
    bool Open() { return OpenProgramBinaryCacheFolder(CacheFolder(), g_TestSystemName, geteuid()); }

    LocalFileSystemScope<> m_Scope;
    TemporaryFolder m_Folder;
    ScopedEnvironment m_Temp;
};

TEST(ProgramBinaryFiles, KeyIsFormatOneAndDigestOfVersionAndSystemName)
{
    const ProgramBinaryCacheKey key = ComputeProgramBinaryCacheKey("Linux 64bit");
    EXPECT_EQ(std::string(key.begin(), key.end()), ExpectedKey("Linux 64bit"));

    struct Case
    {
        const char* name;
        std::string bytes;
        bool current;
    };
    const std::string expected = ExpectedKey("Linux 64bit");
    const Case cases[] = {
        {"exact key", expected, true},
        {"longer file, first 20 bytes match", expected + "tail", true},
        {"format number 2", FormatBytes(2) + expected.substr(4), false},
        {"other operating system", ExpectedKey("Linux 32bit"), false},
        {"empty file", "", false},
        {"cut short", expected.substr(0, 19), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProgramBinaryCacheKeyCurrent(Bytes(c.bytes), key), c.current) << c.name;
    // Missing bytes count as zero: a key whose digest ends in zero would match a file one byte short of it.
    ProgramBinaryCacheKey zeroEnded = key;
    zeroEnded[19] = 0;
    EXPECT_TRUE(IsProgramBinaryCacheKeyCurrent(Bytes(expected.substr(0, 19)), zeroEnded));
}

TEST(ProgramBinaryFiles, FileIsAcceptedOnlyWithBinaryListedFormatAndBoundedSize)
{
    const std::vector<GLint> formats = {0x8740, 0x1234};
    struct Case
    {
        const char* name;
        std::string bytes;
        ProgramBinaryResult result;
    };
    const Case cases[] = {
        {"empty", "", ProgramBinaryResult::kTooShort},
        {"part of the header", "\x34\x12", ProgramBinaryResult::kTooShort},
        {"header without binary", FormatBytes(0x1234), ProgramBinaryResult::kTooShort},
        {"unlisted format", FormatBytes(0x1235) + "binary", ProgramBinaryResult::kForeignFormat},
        {"garbage", "\xff\xff\xff\xff\x01\x02", ProgramBinaryResult::kForeignFormat},
        {"listed format", FormatBytes(0x1234) + "binary", ProgramBinaryResult::kAccepted},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Bytes(c.bytes);
        const ProgramBinaryRecord record = ParseProgramBinaryFile(bytes, formats);
        EXPECT_EQ(record.result, c.result) << c.name;
    }
    const std::vector<uint8_t> accepted = Bytes(FormatBytes(0x8740) + "binary");
    const ProgramBinaryRecord record = ParseProgramBinaryFile(accepted, formats);
    EXPECT_EQ(record.format, 0x8740u);
    EXPECT_EQ(std::string(record.binary.begin(), record.binary.end()), "binary");

    std::vector<uint8_t> large(kMaxProgramBinaryFileSize, 0);
    std::memcpy(large.data(), FormatBytes(0x1234).data(), 4);
    EXPECT_EQ(ParseProgramBinaryFile(large, formats).result, ProgramBinaryResult::kAccepted);
    large.push_back(0);
    EXPECT_EQ(ParseProgramBinaryFile(large, formats).result, ProgramBinaryResult::kTooLarge);
    // A context without binary formats accepts nothing.
    EXPECT_EQ(ParseProgramBinaryFile(accepted, {}).result, ProgramBinaryResult::kForeignFormat);
}

TEST(ProgramBinaryFiles, FileNameIsDigestOfTheFiveTextsInOrder)
{
    // MD5("abc"), byte 0 first, lowercase.
    EXPECT_EQ(GetProgramCacheFileName("a", "b", "", "c", ""), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(GetProgramCacheFileName("", "", "", "", ""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(GetProgramCacheFileName("v", "f", "g", "h", "d"), GetProgramCacheFileName("v", "f", "g", "h", "d"));
    EXPECT_NE(GetProgramCacheFileName("v", "f", "", "", ""), GetProgramCacheFileName("f", "v", "", "", ""));
}

TEST_F(ProgramBinaryCacheFolder, FirstOpenMakesPrivateFolderWithKeyOnly)
{
    ASSERT_TRUE(InitProgramBinaryCache());
    EXPECT_EQ(GetProgramBinaryCacheFolder(), CacheFolder());
    EXPECT_TRUE(IsProgramBinaryCacheOpen());
    struct stat info;
    ASSERT_EQ(lstat(m_Folder.Path().c_str(), &info), 0);
    ASSERT_EQ(lstat((m_Folder / "Co/Game/OrbelShaderCache").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadWholeFile(InCache("version")), ExpectedKey(kDefaultOperatingSystemName));
    EXPECT_EQ(CountEntries(CacheFolder()), 1u);

    // Opened once per process: a later call keeps the first answer and does not look at the folder again.
    WriteTextFile(InCache("version"), ExpectedKey("Another system"));
    EXPECT_TRUE(InitProgramBinaryCache());
    EXPECT_EQ(ReadWholeFile(InCache("version")), ExpectedKey("Another system"));
}

TEST_F(ProgramBinaryCacheFolder, StaleKeyEmptiesFolderAndWritesCurrentKey)
{
    struct Case
    {
        const char* name;
        std::string key; // written as "version"; "-" for none
        bool kept;
    };
    const Case cases[] = {
        {"current key", ExpectedKey(kDefaultOperatingSystemName), true},
        {"current key with more bytes", ExpectedKey(kDefaultOperatingSystemName) + "x", true},
        {"other operating system", ExpectedKey("Windows 10"), false},
        {"format number 2", FormatBytes(2) + ExpectedKey(kDefaultOperatingSystemName).substr(4), false},
        {"no key", "-", false},
        {"short key", ExpectedKey(kDefaultOperatingSystemName).substr(0, 10), false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Open()) << c.name;
        WriteTextFile(InCache("0123456789abcdef0123456789abcdef"), "program");
        ASSERT_EQ(mkdir(InCache("nested").c_str(), 0700), 0);
        WriteTextFile(InCache("nested/file"), "inside");
        if (c.key == "-")
            unlink(InCache("version").c_str());
        else
            WriteTextFile(InCache("version"), c.key);

        EXPECT_TRUE(Open()) << c.name;
        EXPECT_EQ(IsFileCreated(InCache("0123456789abcdef0123456789abcdef")), c.kept) << c.name;
        EXPECT_EQ(IsDirectoryCreated(InCache("nested")), c.kept) << c.name;
        if (!c.kept) {
            EXPECT_EQ(ReadWholeFile(InCache("version")), ExpectedKey(kDefaultOperatingSystemName)) << c.name;
        }
        TemporaryFolder::Remove(m_Folder / "Co/Game/OrbelShaderCache");
    }
}

TEST_F(ProgramBinaryCacheFolder, DeletingRemovesLinksNotWhatTheyPointAt)
{
    const EngineString outsideFile = m_Folder / "outside.txt";
    const EngineString outsideFolder = m_Folder / "outside";
    WriteTextFile(outsideFile, "keep me");
    ASSERT_EQ(mkdir(outsideFolder.c_str(), 0700), 0);
    WriteTextFile(outsideFolder + "/inner.txt", "keep me too");
    ASSERT_TRUE(Open());
    ASSERT_EQ(symlink(outsideFile.c_str(), InCache("fileLink").c_str()), 0);
    ASSERT_EQ(symlink(outsideFolder.c_str(), InCache("folderLink").c_str()), 0);
    ASSERT_EQ(mkdir(InCache("nested").c_str(), 0700), 0);
    ASSERT_EQ(symlink(outsideFolder.c_str(), InCache("nested/deepLink").c_str()), 0);
    // A link as the key is not read through either, even to a key that would match.
    unlink(InCache("version").c_str());
    const EngineString keyElsewhere = m_Folder / "planted-key";
    WriteTextFile(keyElsewhere, ExpectedKey("Upgraded system"));
    ASSERT_EQ(symlink(keyElsewhere.c_str(), InCache("version").c_str()), 0);

    g_TestSystemName = "Upgraded system";
    ASSERT_TRUE(Open());
    struct stat info;
    EXPECT_NE(lstat(InCache("fileLink").c_str(), &info), 0);
    EXPECT_NE(lstat(InCache("folderLink").c_str(), &info), 0);
    EXPECT_NE(lstat(InCache("nested").c_str(), &info), 0);
    EXPECT_EQ(ReadWholeFile(outsideFile), "keep me");
    EXPECT_EQ(ReadWholeFile(outsideFolder + "/inner.txt"), "keep me too");
    EXPECT_EQ(ReadWholeFile(keyElsewhere), ExpectedKey("Upgraded system"));
    EXPECT_EQ(ReadWholeFile(InCache("version")), ExpectedKey("Upgraded system"));
}

TEST_F(ProgramBinaryCacheFolder, FolderOfAnotherOwnerOrNotAFolderIsRefusedAndLeftAlone)
{
    ASSERT_TRUE(Open());
    WriteTextFile(InCache("version"), "someone else's key");
    if (geteuid() == 0) {
        ASSERT_EQ(chown(CacheFolder().c_str(), kOtherUser, kOtherUser), 0);
        EXPECT_FALSE(InitProgramBinaryCache());
        EXPECT_FALSE(IsProgramBinaryCacheOpen());
        EXPECT_EQ(GetProgramBinaryCacheFolder(), "");
    } else {
        EXPECT_FALSE(OpenProgramBinaryCacheFolder(CacheFolder(), g_TestSystemName, geteuid() + 1));
    }
    EXPECT_EQ(ReadWholeFile(InCache("version")), "someone else's key");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadProgramBinaryFile("version", bytes), ProgramBinaryResult::kCacheClosed);
    EXPECT_FALSE(WriteProgramBinaryFile("0123", 1, Bytes("binary")));

    // A link in the folder's place, even to a folder of ours, and a plain file are not used.
    TemporaryFolder::Remove(m_Folder / "Co/Game/OrbelShaderCache");
    const EngineString ours = m_Folder / "ours";
    ASSERT_EQ(mkdir(ours.c_str(), 0700), 0);
    ASSERT_EQ(symlink(ours.c_str(), (m_Folder / "Co/Game/OrbelShaderCache").c_str()), 0);
    EXPECT_FALSE(Open());
    EXPECT_FALSE(IsFileCreated(ours + "/version"));
    unlink((m_Folder / "Co/Game/OrbelShaderCache").c_str());
    WriteTextFile(m_Folder / "Co/Game/OrbelShaderCache", "a file");
    EXPECT_FALSE(Open());
    EXPECT_EQ(ReadWholeFile(m_Folder / "Co/Game/OrbelShaderCache"), "a file");
}

TEST_F(ProgramBinaryCacheFolder, ProgramFilesAreReadOnlyWhenPlainAndBounded)
{
    ASSERT_TRUE(InitProgramBinaryCache());
    const EngineString name = GetProgramCacheFileName("v", "f", "", "", "");
    ASSERT_TRUE(WriteProgramBinaryFile(name, 0x1234, Bytes("binary")));
    EXPECT_EQ(ReadWholeFile(InCache(name.c_str())), FormatBytes(0x1234) + "binary");
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadProgramBinaryFile(name, bytes), ProgramBinaryResult::kAccepted);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), FormatBytes(0x1234) + "binary");

    struct Case
    {
        const char* name;
        ProgramBinaryResult result;
    };
    WriteTextFile(InCache("short"), "abc");
    WriteTextFile(InCache("large"), "");
    ASSERT_EQ(truncate(InCache("large").c_str(), static_cast<off_t>(kMaxProgramBinaryFileSize + 1)), 0);
    ASSERT_EQ(mkdir(InCache("folder").c_str(), 0700), 0);
    WriteTextFile(m_Folder / "outside", FormatBytes(0x1234) + "binary");
    ASSERT_EQ(symlink((m_Folder / "outside").c_str(), InCache("link").c_str()), 0);
    const Case cases[] = {
        {"short", ProgramBinaryResult::kTooShort}, {"large", ProgramBinaryResult::kTooLarge},
        {"folder", ProgramBinaryResult::kMissing}, {"link", ProgramBinaryResult::kMissing},
        {"absent", ProgramBinaryResult::kMissing}, {"../outside", ProgramBinaryResult::kMissing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadProgramBinaryFile(c.name, bytes), c.result) << c.name;
        EXPECT_TRUE(bytes.empty()) << c.name;
    }

    // Writing over a planted link replaces the link and leaves its target alone.
    ASSERT_TRUE(WriteProgramBinaryFile("link", 0x1234, Bytes("fresh")));
    EXPECT_EQ(ReadWholeFile(m_Folder / "outside"), FormatBytes(0x1234) + "binary");
    EXPECT_EQ(ReadWholeFile(InCache("link")), FormatBytes(0x1234) + "fresh");
    EXPECT_FALSE(WriteProgramBinaryFile("../escape", 0x1234, Bytes("x")));
    EXPECT_FALSE(IsFileCreated(m_Folder / "Co/Game/escape"));
}

// Linking, storing and loading binaries on the real driver.
class ProgramBinaryCacheGL : public GLApiFixture
{
protected:
    void SetUp() override
    {
        GLApiFixture::SetUp();
        SetCompanyProductNamesQuery(TestNames);
        CloseProgramBinaryCache();
        ASSERT_TRUE(InitProgramBinaryCache());
        formats = GetProgramBinaryFormats(api);
        ASSERT_FALSE(formats.empty()) << "the driver lists no program binary format";
    }
    void TearDown() override
    {
        for (GLuint& program : m_Programs)
            api.DeleteProgram(program);
        CloseProgramBinaryCache();
        SetCompanyProductNamesQuery(nullptr);
    }

    GLuint LinkSmallProgram()
    {
        GLuint vertex = api.CreateShader(kGLShaderStageVertex, kCacheVertexSource, std::strlen(kCacheVertexSource));
        GLuint fragment =
            api.CreateShader(kGLShaderStageFragment, kCacheFragmentSource, std::strlen(kCacheFragmentSource));
        EXPECT_TRUE(api.CheckShader(vertex));
        EXPECT_TRUE(api.CheckShader(fragment));
        GLuint program = Track(api.CreateProgramFromShaders(vertex, 0, 0, 0, fragment));
        api.LinkProgram(program);
        EXPECT_TRUE(api.CheckProgram(program));
        api.DeleteShader(vertex);
        api.DeleteShader(fragment);
        return program;
    }
    GLuint Track(GLuint program)
    {
        m_Programs.push_back(program);
        return program;
    }
    GLint LinkStatus(GLuint program)
    {
        GLint linked = GL_FALSE;
        api.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        return linked;
    }
    EngineString InCache(const EngineString& name) const { return GetProgramBinaryCacheFolder() + name; }

    LocalFileSystemScope<> m_Scope;
    TemporaryFolder m_Folder;
    ScopedEnvironment m_Temp{"TMPDIR", m_Folder.Path()};
    std::vector<GLint> formats;
    std::vector<GLuint> m_Programs;
};

TEST_F(ProgramBinaryCacheGL, StoredBinaryLoadsIntoNewProgramThatLinks)
{
    const EngineString name = GetProgramCacheFileName(kCacheVertexSource, kCacheFragmentSource, "", "", "");
    ASSERT_TRUE(StoreProgramBinary(api, LinkSmallProgram(), name));
    const std::string file = ReadWholeFile(InCache(name));
    ASSERT_GT(file.size(), kProgramBinaryHeaderSize);
    EXPECT_EQ(file.substr(0, 4), FormatBytes(static_cast<uint32_t>(formats[0])));

    const GLuint loaded = Track(api.CreateProgram());
    EXPECT_EQ(LoadCachedProgramBinary(api, loaded, name), ProgramBinaryResult::kAccepted);
    EXPECT_EQ(LinkStatus(loaded), GL_TRUE);
}

TEST_F(ProgramBinaryCacheGL, RefusedFilesNeverReachTheDriverOrReportTheRefusal)
{
    const EngineString name = GetProgramCacheFileName(kCacheVertexSource, kCacheFragmentSource, "", "", "");
    ASSERT_TRUE(StoreProgramBinary(api, LinkSmallProgram(), name));
    const std::string stored = ReadWholeFile(InCache(name));
    GLint unlisted = 1;
    while (std::find(formats.begin(), formats.end(), unlisted) != formats.end())
        ++unlisted;
    struct Case
    {
        const char* name;
        std::string bytes;
        ProgramBinaryResult result;
        size_t driverCalls;
    };
    const Case cases[] = {
        {"foreign format", FormatBytes(static_cast<uint32_t>(unlisted)) + stored.substr(4),
         ProgramBinaryResult::kForeignFormat, 0},
        {"too short", stored.substr(0, 3), ProgramBinaryResult::kTooShort, 0},
        {"garbage in a listed format", stored.substr(0, 4) + "not a binary at all", ProgramBinaryResult::kDriverRefused,
         1},
    };
    for (const Case& c : cases) {
        WriteTextFile(InCache(name), c.bytes);
        const GLuint program = Track(api.CreateProgram());
        GLCallRecorder recorder(api.gl);
        EXPECT_EQ(LoadCachedProgramBinary(api, program, name), c.result) << c.name;
        EXPECT_EQ(recorder.Count("glProgramBinary"), c.driverCalls) << c.name;
        EXPECT_NE(LinkStatus(program), GL_TRUE) << c.name;
    }
    // The caller compiles instead; its fresh binary replaces the refused file and loads.
    ASSERT_TRUE(StoreProgramBinary(api, LinkSmallProgram(), name));
    EXPECT_EQ(LoadCachedProgramBinary(api, Track(api.CreateProgram()), name), ProgramBinaryResult::kAccepted);
}
} // namespace
