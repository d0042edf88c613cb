#include "Platform/Registry/ProcessorDescription.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryAccess.h"
#include "Platform/Win32/Wmi.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/SystemInfo/SystemInformation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr const char* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

WmiInstance Instance(std::initializer_list<std::pair<EngineString, EngineString>> properties)
{
    WmiInstance instance;
    instance.properties.assign(properties.begin(), properties.end());
    return instance;
}

// Sets a locale variable for the test's life and puts the previous value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* previous = std::getenv(name);
        m_Had = previous != nullptr;
        if (previous)
            m_Previous = previous;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_Had)
            setenv(m_Name, m_Previous.c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    std::string m_Previous;
    bool m_Had = false;
};
} // namespace

// The machine queries with the registry in memory, a scripted management service and injected versions.
class SystemInformationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseMemoryRegistry();
        ResetSystemInformationCaches();
    }
    void TearDown() override
    {
        ClearWmiScript();
        ResetWindowsVersion();
        ResetSystemInformationCaches();
        UseFileRegistry();
    }

    static void StoreProcessorName(const char* name)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kProcessorKey, 0, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
        RegSetValueEx(key, "ProcessorNameString", REG_SZ, reinterpret_cast<const uint8_t*>(name),
                      static_cast<DWORD>(std::strlen(name) + 1));
        RegCloseKey(key);
    }
};

TEST_F(SystemInformationTest, ProcessorNamesAreTidiedAndReadFromTheProcessorKey)
{
    const std::pair<const char*, const char*> names[] = {
        {"  Intel  CPU ", "Intel CPU "}, {"AMD\t\tRyzen", "AMD\tRyzen"}, {"Plain", "Plain"}, {"", ""}};
    for (const auto& [raw, tidy] : names)
        EXPECT_EQ(TidyProcessorName(raw), EngineString(tidy)) << raw;

    EXPECT_EQ(GetProcessorName(), EngineString("Unknown"));
    StoreProcessorName("  Test   Core  7 ");
    EXPECT_EQ(GetProcessorName(), EngineString("Test Core 7 "));
}

TEST_F(SystemInformationTest, TheProcessorKeyComesFromTheFirstProcessorOfCpuInfo)
{
    const RegistryRecords records = ParseProcessorDescription("processor\t: 0\nmodel name\t: Test Core 7\n"
                                                              "cpu MHz\t\t: 2899.6\n\nprocessor\t: 1\n"
                                                              "model name\t: Other\ncpu MHz : 100\n");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0].keyOnly);
    EXPECT_EQ(records[1].name, "ProcessorNameString");
    EXPECT_EQ(std::string(records[1].data.begin(), records[1].data.end()), std::string("Test Core 7\0", 12));
    EXPECT_EQ(records[2].name, "~MHz");
    EXPECT_EQ(records[2].data, (std::vector<uint8_t>{0x54, 0x0B, 0, 0})); // 2900
    // A processor block without the values, or with a frequency that is no number, gives the key alone.
    EXPECT_EQ(ParseProcessorDescription("model name:\ncpu MHz : fast\n").size(), 1u);
    EXPECT_EQ(ParseProcessorDescription("").size(), 1u);
    // The machine's key opens and is read-only.
    UseFileRegistry();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProcessorKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const uint8_t name[] = "Forged";
    EXPECT_EQ(RegSetValueEx(key, "ProcessorNameString", REG_SZ, name, sizeof(name)), ERROR_WRITE_FAULT);
    RegCloseKey(key);
    EXPECT_NE(GetProcessorName(), EngineString("Forged"));
}

TEST_F(SystemInformationTest, TheDeviceModelComesFromTheManagementServiceElseTheProcessorAndMemory)
{
    WmiScript script;
    script.available = false;
    SetWmiScript(script);
    StoreProcessorName("Test  Core");
    EXPECT_EQ(GetDeviceModel(), "Test Core (" + IntToString(GetPhysicalMemoryMB()) + " MB)");

    struct Case
    {
        std::vector<WmiInstance> instances;
        const char* model;
    };
    const Case cases[] = {
        {{Instance({{"Manufacturer", " Maker\t"}})}, "Unknown (Maker)"},
        {{Instance({{"Model", "Box"}})}, "Box"},
        {{Instance({{"Manufacturer", "Maker"}, {"Model", "Box"}})}, "Box (Maker)"},
    };
    for (const Case& test : cases) {
        ResetSystemInformationCaches();
        script.available = true;
        script.instances = test.instances;
        SetWmiScript(script);
        EXPECT_EQ(GetDeviceModel(), EngineString(test.model));
    }
}

TEST_F(SystemInformationTest, AQueryJoinsTheSortedNonEmptyValuesOfEveryInstance)
{
    WmiScript script;
    script.instances = {Instance({{"Model", "  "}}), Instance({{"Model", "Zed"}}), Instance({}),
                        Instance({{"Model", "Alpha"}})};
    SetWmiScript(script);
    WmiConnection connection;
    EXPECT_EQ(connection.QueryProperty("Win32_ComputerSystem", "Model"), "");
    ASSERT_TRUE(connection.Connect());
    EXPECT_EQ(connection.QueryProperty("Win32_ComputerSystem", "Model"), "AlphaZed");
    script.instances = {Instance({{"Model", ""}}), Instance({{"Model", "Only"}})};
    SetWmiScript(script);
    EXPECT_EQ(connection.QueryProperty("Win32_ComputerSystem", "Model"), "Only");
    EXPECT_EQ(connection.QueryProperty("Win32_Other", "Model"), "");
    script.failEnumeration = true;
    SetWmiScript(script);
    EXPECT_EQ(connection.QueryProperty("Win32_ComputerSystem", "Model"), "");
}

TEST_F(SystemInformationTest, InjectedWindowsVersionsAreNamedAndNumbered)
{
    ConfiguredWindowsVersion seven;
    seven.major = 6;
    seven.minor = 1;
    seven.build = 7601;
    seven.servicePack = "Service Pack 1";
    InjectWindowsVersion(seven);
    EXPECT_EQ(GetOperatingSystemName(),
              EngineString("Windows 7 Service Pack 1 (6.1.7601)") + (sizeof(void*) == 8 ? " 64bit" : ""));
    EXPECT_EQ(GetWindowsVersionNumber(), 610);
    EXPECT_EQ(GetWindowsVersionCode(), 61);

    // Windows 10 reports 6.2 to the version call: the tested version stands, without build or service pack.
    ResetSystemInformationCaches();
    InjectWindowsVersion(ConfiguredWindowsVersion());
    EXPECT_EQ(GetWindowsVersionNumber(), 1000);
    EXPECT_EQ(GetOperatingSystemName().substr(0, 20), EngineString("Windows 10  (10.0.0)"));
    EXPECT_EQ(GetWindowsVersionCode(), 62);

    ConfiguredWindowsVersion failing;
    failing.major = 5;
    failing.minor = 1;
    failing.failGetVersion = true;
    ResetSystemInformationCaches();
    InjectWindowsVersion(failing);
    EXPECT_EQ(GetOperatingSystemName(), EngineString("Unknown Windows version"));
    EXPECT_EQ(GetWindowsVersionNumber(), -1);
}

TEST_F(SystemInformationTest, TheRunningSystemIsNamedAsLinux)
{
    const EngineString name = GetOperatingSystemName();
    EXPECT_EQ(name.substr(0, 6), EngineString("Linux "));
    EXPECT_NE(name.find(" ("), EngineString::npos);
    EXPECT_EQ(GetWindowsVersionNumber(), 1000);
    EXPECT_GE(GetProcessorCount(), 1);
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
    EXPECT_FALSE(GetComputerName().empty());
}

TEST_F(SystemInformationTest, TheLanguageComesFromTheLocaleVariables)
{
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment messages("LC_MESSAGES", nullptr);
    const std::pair<const char*, int> locales[] = {{"fr_FR.UTF-8", 14}, {"de", 15}, {"pt_BR", 28}, {"sr@latin", 31},
                                                   {"xx_YY", 42},       {"C", 42},  {nullptr, 42}};
    for (const auto& [locale, number] : locales) {
        ScopedEnvironment lang("LANG", locale);
        EXPECT_EQ(GetSystemLanguage(), number) << (locale ? locale : "(none)");
    }
    EXPECT_EQ(SystemLanguageFromLangID(0x040C), 14);
    EXPECT_EQ(SystemLanguageFromLangID(0x0C0A), 34);
}
