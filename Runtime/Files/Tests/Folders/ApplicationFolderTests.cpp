#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
std::string g_Company;
std::string g_Product;

void TestNames(EngineString& company, EngineString& product)
{
    company = g_Company.c_str();
    product = g_Product.c_str();
}

EngineString TestDataFolder()
{
    return EngineString("/games/Demo_Data");
}

class ApplicationFolders : public testing::Test
{
protected:
    ApplicationFolders()
        : m_Data("XDG_DATA_HOME", m_Folder / "data"), m_Temp("TMPDIR", m_Folder / "temp"),
          m_Config("XDG_CONFIG_HOME", m_Folder / "config")
    {
        mkdir((m_Folder / "data").c_str(), 0777);
        mkdir((m_Folder / "temp").c_str(), 0777);
        SetCompanyProductNamesQuery(TestNames);
    }
    ~ApplicationFolders() override
    {
        SetCompanyProductNamesQuery(nullptr);
        SetDataFolderPathQuery(nullptr);
    }
    void SetNames(const char* company, const char* product)
    {
        g_Company = company;
        g_Product = product;
    }

    LocalFileSystemScope<> m_Scope;
    TemporaryFolder m_Folder;
    ScopedEnvironment m_Data;
    ScopedEnvironment m_Temp;
    ScopedEnvironment m_Config;
};

TEST_F(ApplicationFolders, NamingRulesSanitiseCompanyAndProduct)
{
    struct Case
    {
        const char* company;
        const char* product;
        const char* folders[kNamingRuleCount];
    };
    const Case cases[] = {
        {"a.b", "P", {"a._/P", "a_b/P", "a_b/P", "a_b/P"}},
        {"Co.", "Game!", {"Co./Game!", "Co_/Game_", "Co_/Game!", "Co_/Game!"}},
        {"A b", "x:y*z", {"A b/x:_*_", "A b/x_y_z", "A b/x:y*z", "A b/x_y_z"}},
        {"caf\xc3\xa9", "p", {"caf\xc3_/p", "caf__/p", "caf\xc3\xa9/p", "caf\xc3\xa9/p"}},
    };
    for (const Case& c : cases) {
        SetNames(c.company, c.product);
        for (int rule = 0; rule < kNamingRuleCount; ++rule) {
            EXPECT_EQ(GetCompanyProductFolder(static_cast<CompanyProductNamingRule>(rule)), c.folders[rule])
                << c.company << " rule " << rule;
        }
    }
    SetNames("a.b", "P");
    EXPECT_EQ(GetCompanyProductName(kNamingRuleLegacy), "a.__P");
    EXPECT_EQ(GetCompanyProductName(kNamingRuleStrict), "a_b_P");
}

TEST_F(ApplicationFolders, PersistentDataFindsAnEarlierRulesFolderBeforeMakingTheStrictOne)
{
    SetNames("Co.", "Game!");
    EngineString base = m_Folder / "data";
    EXPECT_EQ(GetPersistentDataPath(), base + "/Co_/Game!");
    EXPECT_TRUE(IsDirectoryCreated(base + "/Co_/Game!"));

    ASSERT_TRUE(CreateDirectoryRecursive(base + "/Co_/Game_"));
    EXPECT_EQ(GetPersistentDataPath(), base + "/Co_/Game_"); // rule 1 comes before rule 3
    ASSERT_TRUE(CreateDirectoryRecursive(base + "/Co./Game!"));
    EXPECT_EQ(GetPersistentDataPath(), base + "/Co./Game!");

    EXPECT_EQ(GetTemporaryCachePath(), m_Folder / "temp/Co_/Game!");
}

TEST_F(ApplicationFolders, NamesFromGameDataNeverReachOutsideTheBase)
{
    EngineString base = m_Folder / "data";
    ASSERT_TRUE(CreateDirectoryRecursive(m_Folder / "victim"));
    for (const char* company : {"..", "../x", "x", "/abs"}) {
        SetNames(company, "../../victim");
        EngineString folder;
        FindCompanyProductFolder(base, folder);
        EngineString persistent = GetPersistentDataPath();
        for (const EngineString& path : {folder, persistent}) {
            EXPECT_TRUE(IsPathEqualOrInside(path, base) && path.size() > base.size()) << company << " gave " << path;
            EXPECT_EQ(path.find(".."), EngineString::npos) << company << " gave " << path;
        }
    }
}

TEST_F(ApplicationFolders, TheCompanyProductNameIsOneFolderName)
{
    SetCurrentDirectory(m_Folder.Path());
    SetNames("a.b", "P");
    EXPECT_EQ(GetCompanyProductName(), "a_b_P");
    ASSERT_TRUE(CreateDirectoryRecursive(m_Folder / "a.__P"));
    EXPECT_EQ(GetCompanyProductName(), "a.__P");

    SetNames("a/b", "y"); // the legacy name "a/__y" would name a folder inside "a"
    ASSERT_TRUE(CreateDirectoryRecursive(m_Folder / "a/__y"));
    EXPECT_EQ(GetCompanyProductName(), "a_b_y");
}

TEST_F(ApplicationFolders, TheDataFolderComesFromThePlayerShell)
{
    EXPECT_TRUE(EndsWith(GetDataFolderPath(), "_Data"));
    SetDataFolderPathQuery(TestDataFolder);
    EXPECT_EQ(GetApplicationDataPath(), "/games/Demo_Data");
    EXPECT_EQ(GetStreamingAssetsPath(), "/games/Demo_Data/StreamingAssets");
    EXPECT_EQ(m_Scope.local->GetDataFolder(), "/games/Demo_Data");
    EXPECT_EQ(m_Scope.local->GetManagedFolder(), "/games/Demo_Data/Managed");
}

TEST_F(ApplicationFolders, UserFoldersComeFromTheEnvironment)
{
    EXPECT_EQ(GetLocalAppDataLowFolder(), m_Folder / "data");
    EXPECT_EQ(GetTempFolder(), m_Folder / "temp");
    ScopedEnvironment relative("TMPDIR", "relative/tmp");
    EXPECT_EQ(GetTempFolder(), "/tmp");
    ScopedEnvironment home("HOME", m_Folder.Path());
    ScopedEnvironment noData("XDG_DATA_HOME", "");
    EXPECT_EQ(GetLocalAppDataLowFolder(), m_Folder / ".local/share");
}
} // namespace
