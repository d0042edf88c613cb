#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Registry/Registry.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
constexpr const char* kPrefsGameKey = "Software\\Maker\\Game";
EngineString g_Company = "Maker";
EngineString g_Product = "Game";

struct StoredValue
{
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

StoredValue ReadRaw(const char* name)
{
    StoredValue value;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kPrefsGameKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if (RegQueryValueEx(key, name, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.exists = true;
        value.data.resize(size);
        RegQueryValueEx(key, name, &value.type, value.data.data(), &size);
    }
    RegCloseKey(key);
    return value;
}

void WriteRaw(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kPrefsGameKey, 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
    RegSetValueEx(key, name, type, static_cast<const uint8_t*>(data), size);
    RegCloseKey(key);
}

bool GameKeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kPrefsGameKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class PlayerPrefsStore : public testing::Test
{
protected:
    void SetUp() override
    {
        UseMemoryRegistry();
        g_Company = "Maker";
        g_Product = "Game";
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = g_Company;
            product = g_Product;
        });
    }
    void TearDown() override
    {
        SetCompanyProductNamesQuery(nullptr);
        UseFileRegistry();
    }
};

TEST_F(PlayerPrefsStore, KeysHashWithSignedBytes)
{
    EXPECT_EQ(PlayerPrefs::GetValueName("abc"), "abc_h193409669");
    EXPECT_EQ(PlayerPrefs::GetValueName(""), "_h5381");
    // (5381 * 33) ^ 0xFFFFFFC3 = 0xFFFD4A66, then * 33 ^ 0xFFFFFFA9 = 5859471; unsigned bytes would give 5857935.
    EXPECT_EQ(PlayerPrefs::HashKey("\xC3\xA9"), 5859471u);
    EXPECT_NE(PlayerPrefs::HashKey("\xC3\xA9"), PlayerPrefs::HashKey("\xC3\xA8"));
}

TEST_F(PlayerPrefsStore, IntegersFloatsAndStringsHaveTheirStoredForms)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("abc", 7));
    StoredValue stored = ReadRaw("abc_h193409669");
    ASSERT_TRUE(stored.exists);
    EXPECT_EQ(stored.type, REG_DWORD);
    EXPECT_EQ(stored.data, (std::vector<uint8_t>{7, 0, 0, 0}));
    EXPECT_EQ(PlayerPrefs::GetInt("abc", 0), 7);
    EXPECT_EQ(PlayerPrefs::GetFloat("abc", 2.5f), 2.5f) << "four bytes are no float";

    ASSERT_TRUE(PlayerPrefs::SetFloat("f", 0.1f));
    stored = ReadRaw(PlayerPrefs::GetValueName("f").c_str());
    EXPECT_EQ(stored.type, REG_DWORD);
    ASSERT_EQ(stored.data.size(), 8u);
    double wide = 0;
    std::memcpy(&wide, stored.data.data(), 8);
    EXPECT_EQ(wide, static_cast<double>(0.1f));
    EXPECT_EQ(PlayerPrefs::GetFloat("f", 0.0f), 0.1f);
    EXPECT_EQ(PlayerPrefs::GetInt("f", 3), 3) << "eight bytes are no integer";

    ASSERT_TRUE(PlayerPrefs::SetString("s", ""));
    stored = ReadRaw(PlayerPrefs::GetValueName("s").c_str());
    EXPECT_EQ(stored.type, REG_BINARY);
    EXPECT_EQ(stored.data, std::vector<uint8_t>{0});
    EXPECT_EQ(PlayerPrefs::GetString("s", "default"), "");
    ASSERT_TRUE(PlayerPrefs::SetString("s", "d\xC3\xA9j\xC3\xA0"));
    EXPECT_EQ(PlayerPrefs::GetString("s", ""), "d\xC3\xA9j\xC3\xA0");
    EXPECT_EQ(PlayerPrefs::GetString("abc", "default"), "default") << "an integer is no string";
    EXPECT_EQ(PlayerPrefs::GetInt("missing", -4), -4);
    ASSERT_TRUE(PlayerPrefs::SetInt("negative", -2));
    EXPECT_EQ(PlayerPrefs::GetInt("negative", 0), -2);
}

TEST_F(PlayerPrefsStore, StringReadsAcceptBinaryAndAsciiText)
{
    const EngineString hashed = PlayerPrefs::GetValueName("t");
    struct Case
    {
        const char* what;
        DWORD type;
        std::vector<uint8_t> data;
        const char* expected;
    } cases[] = {
        {"ascii text", REG_SZ, {'a', 'b', 'c', 0}, "abc"},
        {"text with a byte above 0x7F", REG_SZ, {'a', 0xC3, 0xA9, 0}, "default"},
        {"high byte after the terminator", REG_SZ, {'a', 0, 0x80}, "default"},
        {"binary up to the first zero", REG_BINARY, {'x', 0, 'y'}, "x"},
        {"binary without terminator", REG_BINARY, {'x', 'y'}, "xy"},
        {"expandable text", REG_EXPAND_SZ, {'a', 0}, "default"},
        {"empty binary", REG_BINARY, {}, "default"},
    };
    for (const Case& c : cases) {
        WriteRaw(hashed.c_str(), c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
        EXPECT_EQ(PlayerPrefs::GetString("t", "default"), c.expected) << c.what;
    }
}

TEST_F(PlayerPrefsStore, BareNamesAreReadUntilHashedOnesExistAndDeletedWithThem)
{
    const uint8_t five[4] = {5, 0, 0, 0};
    WriteRaw("old", REG_DWORD, five, 4);
    EXPECT_TRUE(PlayerPrefs::HasKey("old"));
    EXPECT_EQ(PlayerPrefs::GetInt("old", 0), 5);
    ASSERT_TRUE(PlayerPrefs::SetInt("old", 6));
    EXPECT_EQ(PlayerPrefs::GetInt("old", 0), 6);
    EXPECT_TRUE(ReadRaw("old").exists) << "writes never touch the bare name";
    PlayerPrefs::DeleteKey("old");
    EXPECT_FALSE(ReadRaw("old").exists);
    EXPECT_FALSE(ReadRaw(PlayerPrefs::GetValueName("old").c_str()).exists);
    EXPECT_FALSE(PlayerPrefs::HasKey("old"));
    EXPECT_TRUE(GameKeyExists());
}

TEST_F(PlayerPrefsStore, DeletingAKeyOfAMissingGameLeavesAnEmptyKey)
{
    EXPECT_FALSE(GameKeyExists());
    PlayerPrefs::DeleteKey("anything");
    EXPECT_TRUE(GameKeyExists());
    EXPECT_FALSE(PlayerPrefs::HasKey("anything"));
}

TEST_F(PlayerPrefsStore, DeleteAllRemovesTheGameKeyOnly)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("a", 1));
    g_Product = "Other";
    ASSERT_TRUE(PlayerPrefs::SetInt("a", 2));
    g_Product = "Game";
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(GameKeyExists());
    EXPECT_EQ(PlayerPrefs::GetInt("a", 0), 0);
    g_Product = "Other";
    EXPECT_EQ(PlayerPrefs::GetInt("a", 0), 2);
}

TEST_F(PlayerPrefsStore, UnusableNamesAndFailedWritesFailTheCalls)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("kept", 1));
    for (const char* company : {"", "Maker\\Game"}) {
        g_Company = company;
        EXPECT_FALSE(PlayerPrefs::SetInt("kept", 2)) << company;
        EXPECT_FALSE(PlayerPrefs::HasKey("kept")) << company;
        EXPECT_EQ(PlayerPrefs::GetInt("kept", 9), 9) << company;
        ReportCapture capture;
        PlayerPrefs::DeleteAll();
        EXPECT_TRUE(capture.Contains("Failed to delete the player preferences under 'Software\\" +
                                     std::string(company) + "\\Game'"))
            << company;
    }
    g_Company = "Maker";
    EXPECT_EQ(PlayerPrefs::GetInt("kept", 9), 1) << "nothing was deleted";

    SetRegistryFailures({false, true});
    EXPECT_FALSE(PlayerPrefs::SetInt("kept", 2));
    EXPECT_FALSE(PlayerPrefs::SetFloat("kept", 2.0f));
    EXPECT_FALSE(PlayerPrefs::SetString("kept", "2"));
    SetRegistryFailures({true, false});
    EXPECT_FALSE(PlayerPrefs::SetInt("kept", 2));
    EXPECT_EQ(PlayerPrefs::GetInt("kept", 9), 9);
    SetRegistryFailures({});
    EXPECT_EQ(PlayerPrefs::GetInt("kept", 9), 1);
}
} // namespace
