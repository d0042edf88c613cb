#include "Platform/Registry/RegistryAccess.h"
#include "Platform/Registry/RegistryFile.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr const char* kGameKey = "Software\\Maker\\Game";

LONG SetValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY opened = nullptr;
    LONG result = RegCreateKeyEx(root, key, 0, KEY_ALL_ACCESS, &opened, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    result = RegSetValueEx(opened, name, type, static_cast<const uint8_t*>(data), size);
    RegCloseKey(opened);
    return result;
}

class MemoryRegistry : public testing::Test
{
protected:
    void SetUp() override { UseMemoryRegistry(); }
    void TearDown() override { UseFileRegistry(); }
};

TEST_F(MemoryRegistry, YesNoFlagsReadOnlyTheirExactTexts)
{
    EXPECT_TRUE(GetRegistryYesNo("StandaloneStatsDone", true));
    EXPECT_FALSE(GetRegistryYesNo("StandaloneStatsDone", false));
    ASSERT_TRUE(SetRegistryYesNo("StandaloneStatsDone", true));
    EXPECT_TRUE(GetRegistryYesNo("StandaloneStatsDone", false));
    ASSERT_TRUE(SetRegistryYesNo("StandaloneStatsDone", false));
    EXPECT_FALSE(GetRegistryYesNo("StandaloneStatsDone", true));
    for (const char* text : {"YES", "No", "", "yes "}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(SetRegistryString(kPlayerRegistryKey, "flag", text, false));
        EXPECT_TRUE(GetRegistryYesNo("flag", true));
        EXPECT_FALSE(GetRegistryYesNo("flag", false));
    }
}

TEST_F(MemoryRegistry, DwordReadsNeedFourBytesOfDwordOrBinaryType)
{
    const uint32_t four = 0x11223344;
    const uint64_t eight = 7;
    SetValue(HKEY_CURRENT_USER, kGameKey, "dword", REG_DWORD, &four, 4);
    SetValue(HKEY_CURRENT_USER, kGameKey, "binary", REG_BINARY, &four, 4);
    SetValue(HKEY_CURRENT_USER, kGameKey, "wide", REG_DWORD, &eight, 8);
    SetValue(HKEY_CURRENT_USER, kGameKey, "text", REG_SZ, "abc", 4);
    struct Case
    {
        const char* name;
        bool read;
    } cases[] = {{"dword", true}, {"DWORD", true}, {"binary", true}, {"wide", false}, {"text", false}, {"none", false}};
    for (const Case& c : cases) {
        DWORD value = 0;
        EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, kGameKey, c.name, value, false), c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(value, four) << c.name;
        }
        EXPECT_EQ(GetRegistryDword(kGameKey, c.name, 9, false), c.read ? four : 9u) << c.name;
    }
}

TEST_F(MemoryRegistry, TextReadsDropTheTerminatorAndExpandReferences)
{
    ScopedEnvironment home("ORBEL_REGISTRY_TEST", "/home/x");
    SetValue(HKEY_CURRENT_USER, kGameKey, "plain", REG_SZ, "abc", 4);
    SetValue(HKEY_CURRENT_USER, kGameKey, "multi", REG_MULTI_SZ, "a\0b\0\0", 5);
    const char expand[] = "%ORBEL_REGISTRY_TEST%/cache %NOT_SET_ANYWHERE%";
    SetValue(HKEY_CURRENT_USER, kGameKey, "expand", REG_EXPAND_SZ, expand, sizeof(expand));
    SetValue(HKEY_CURRENT_USER, kGameKey, "number", REG_DWORD, "abcd", 4);
    EngineString text;
    ASSERT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kGameKey, "plain", text, false));
    EXPECT_EQ(text, "abc");
    ASSERT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kGameKey, "multi", text, false));
    EXPECT_EQ(text, EngineString("a\0b\0", 4));
    ASSERT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kGameKey, "expand", text, false));
    EXPECT_EQ(text, "/home/x/cache %NOT_SET_ANYWHERE%");
    EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, kGameKey, "number", text, false));

    ASSERT_TRUE(SetRegistryString(kGameKey, "written", "d\xC3\xA9j\xC3\xA0", false));
    EXPECT_EQ(GetRegistryString(kGameKey, "written", "", false), "d\xC3\xA9j\xC3\xA0");
}

TEST_F(MemoryRegistry, StringLookupFallsBackThroughTheHives)
{
    const char* key = "Software\\Vendor\\Driver";
    EXPECT_EQ(GetRegistryString(key, "Name", "default", false), "default");
    EXPECT_EQ(GetRegistryString(key, "Name", nullptr, false), "");
    SetValue(HKEY_CLASSES_ROOT, key, "Name", REG_SZ, "classes", 8);
    EXPECT_EQ(GetRegistryString(key, "Name", "default", false), "classes");
    SetValue(HKEY_LOCAL_MACHINE, key, "Name", REG_SZ, "machine", 8);
    EXPECT_EQ(GetRegistryString(key, "Name", "default", false), "machine");
    SetValue(HKEY_CURRENT_USER, key, "Name", REG_SZ, "user", 5);
    EXPECT_EQ(GetRegistryString(key, "Name", "default", false), "user");
}

TEST_F(MemoryRegistry, KeysAndValuesFollowTheResultCodes)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kGameKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\\\Game", 0, KEY_READ, &key), ERROR_INVALID_PARAMETER);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kGameKey, 0, KEY_ALL_ACCESS, &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegSetValueEx(key, "Value", REG_BINARY, reinterpret_cast<const uint8_t*>("xyz"), 3), ERROR_SUCCESS);
    uint8_t small[2];
    DWORD size = sizeof(small);
    EXPECT_EQ(RegQueryValueEx(key, "VALUE", nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(RegDeleteValue(key, "value"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "value"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    // The key outlives its last value.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\maker\\GAME", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, "Value", REG_BINARY, nullptr, 0), ERROR_ACCESS_DENIED) << "opened for reading";
    RegCloseKey(key);

    SetValue(HKEY_CURRENT_USER, "Software\\Maker\\Game\\Sub\\Deeper", "v", REG_SZ, "", 1);
    HKEY company = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Maker", 0, DELETE, &company), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(company, "Game"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(company, "Game"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(company);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Maker\\Game\\Sub", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(MemoryRegistry, InjectedFailuresReachTheCaller)
{
    SetRegistryFailures({false, true});
    EXPECT_FALSE(SetRegistryString(kGameKey, "name", "text", false));
    SetRegistryFailures({true, false});
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kGameKey, 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
}

// The files: each test has its own folder.
class FileRegistry : public testing::Test
{
protected:
    void SetUp() override
    {
        UseFileRegistry();
        SetRegistryFolder(m_Folder.Path());
        m_File = m_Folder / "Registry/maker/game.reg";
    }
    void TearDown() override
    {
        SetRegistryFolder("");
    }

    TemporaryFolder m_Folder;
    EngineString m_File;
};

// Runs body in a child process and returns its exit status.
template <typename Body> int InChildProcess(Body body)
{
    pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileRegistry, AnotherProcessReadsWhatOneWrote)
{
    ASSERT_EQ(InChildProcess([] { _exit(SetRegistryString(kGameKey, "Name", "from the child", false) ? 0 : 1); }),
              0);
    EXPECT_EQ(GetRegistryString(kGameKey, "name", "", false), "from the child");
    struct stat info;
    ASSERT_EQ(stat(m_File.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Other hives have no files.
    EXPECT_FALSE(RegistryWriteString(HKEY_LOCAL_MACHINE, kGameKey, "Name", "machine", false));
}

TEST_F(FileRegistry, ACompanyKeyKeepsItsOwnValuesApartFromItsProducts)
{
    ASSERT_TRUE(SetRegistryString("Software\\Maker", "Shared", "company value", false));
    ASSERT_TRUE(SetRegistryString(kGameKey, "Shared", "product value", false));
    EXPECT_EQ(GetRegistryString("Software\\MAKER", "shared", "", false), "company value");
    EXPECT_EQ(GetRegistryString(kGameKey, "Shared", "", false), "product value");
    struct stat info;
    EXPECT_EQ(stat((m_Folder / "Registry/maker.reg").c_str(), &info), 0);
    // Keys above a company hold nothing.
    EXPECT_FALSE(SetRegistryString("Software", "Top", "x", false));
}

TEST_F(FileRegistry, AWriterKilledAtAnyPointLeavesAWholeFile)
{
    ASSERT_TRUE(SetRegistryString(kGameKey, "Name", "old", false));
    // A child rewrites the value without pause and is killed wherever it happens to be: before, during or
    // after writing its temporary file, or around the rename.
    for (int round = 0; round < 5; ++round) {
        pid_t child = fork();
        if (child == 0) {
            for (unsigned n = 0;; ++n)
                SetRegistryString(kGameKey, "Name", (n & 1) ? "new" : "old", false);
        }
        usleep(20000 + round * 7000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ReportCapture reports;
        const EngineString value = GetRegistryString(kGameKey, "Name", "", false);
        EXPECT_TRUE(value == "old" || value == "new") << "round " << round << ": '" << value.c_str() << "'";
        EXPECT_FALSE(reports.Contains("is damaged")) << "round " << round;
    }
    // The next writer is not stopped by what the killed ones left behind.
    ASSERT_TRUE(SetRegistryString(kGameKey, "Name", "newer", false));
    EXPECT_EQ(GetRegistryString(kGameKey, "Name", "", false), "newer");
}

TEST_F(FileRegistry, DamagedFilesReportReadAsEmptyAndAreKeptAside)
{
    ASSERT_TRUE(SetRegistryString(kGameKey, "Name", "kept", false));
    const std::string whole = ReadWholeFile(m_File);
    std::string wrongCrc = whole;
    wrongCrc[12] ^= 1;
    for (const std::string& damaged : {whole.substr(0, whole.size() - 3), wrongCrc}) {
        WriteTextFile(m_File, damaged);
        {
            ReportCapture capture;
            EXPECT_EQ(GetRegistryString(kGameKey, "Name", "default", false), "default");
            EXPECT_TRUE(capture.Contains("Registry file '" + std::string(m_File.c_str()) + "' is damaged: "));
        }
        ASSERT_TRUE(SetRegistryString(kGameKey, "Other", "fresh", false));
        EXPECT_EQ(ReadWholeFile(m_File + ".damaged"), damaged);
        EXPECT_EQ(GetRegistryString(kGameKey, "Other", "", false), "fresh");
        EXPECT_EQ(GetRegistryString(kGameKey, "Name", "gone", false), "gone");
    }
}

TEST_F(FileRegistry, NamesFromGameDataStayInsideTheFolder)
{
    ASSERT_TRUE(SetRegistryString("Software\\../x\\..", "Name", "inside", false));
    EXPECT_EQ(GetRegistryString("Software\\../x\\..", "Name", "", false), "inside");
    EXPECT_EQ(ReadWholeFile(m_Folder / "Registry/___x/__.reg").empty(), false);
    EXPECT_NE(access((m_Folder / "x").c_str(), F_OK), 0);
    EXPECT_EQ(GetRegistryFilePath("/base", "A/B", "C\\D"), "/base/Registry/a_b/c_d.reg");
}

TEST(RegistryFileForm, RefusesEveryDamagedForm)
{
    RegistryRecords records(3);
    records[0].subkey = "";
    records[0].keyOnly = true;
    records[1].name = "abc_h193409669";
    records[1].type = REG_DWORD;
    records[1].data = {7, 0, 0, 0};
    records[2].subkey = "Sub";
    records[2].name = "text";
    records[2].type = REG_BINARY;
    records[2].data = {'a', 0};
    const std::vector<uint8_t> good = SerializeRegistryRecords(records);
    if (const char* folder = FuzzSeedFolder())
        WriteFuzzSeed(folder, "three-records", good);

    RegistryRecords read;
    EngineString reason;
    ASSERT_TRUE(ParseRegistryRecords(good.data(), good.size(), read, reason)) << reason;
    ASSERT_EQ(read.size(), 3u);
    EXPECT_TRUE(read[0].keyOnly);
    EXPECT_EQ(read[1].data, records[1].data);
    EXPECT_EQ(read[2].subkey, "Sub");

    // Rewrites the trailing checksum after a change, so that only the change is refused.
    auto resealed = [](std::vector<uint8_t> bytes) {
        bytes.resize(bytes.size() - 4);
        std::vector<uint8_t> sealed = bytes;
        uint32_t crc = CRC32End(CRC32Update(CRC32Begin(), sealed.data(), sealed.size()));
        for (int shift = 0; shift < 32; shift += 8)
            sealed.push_back(static_cast<uint8_t>(crc >> shift));
        return sealed;
    };
    std::vector<uint8_t> badMagic = good, badVersion = good, hugeCount = good, longName = good, extra = good;
    badMagic[0] = 'X';
    badVersion[8] = 2;
    hugeCount[14] = 0x40;
    longName[31] = 0x7F; // the second record's name length
    extra.insert(extra.end() - 4, 0);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "too short"},
        {"magic", resealed(badMagic), "bad magic"},
        {"version", resealed(badVersion), "unknown version 2"},
        {"checksum", badVersion, "checksum mismatch"},
        {"count", resealed(hugeCount), "record count beyond the file"},
        {"length", resealed(longName), "record beyond the file"},
        {"trailing", resealed(extra), "bytes after the last record"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1), "checksum mismatch"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseRegistryRecords(c.bytes.data(), c.bytes.size(), read, reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
    }
}
} // namespace
