#include "Runtime/SystemInfo/SystemInformation.h"

#include "Platform/Registry/RegistryAccess.h"
#include "Platform/Win32/Wmi.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace {
constexpr const char* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr int kOtherLanguage = 42;
constexpr size_t kLongestOsRelease = 64 * 1024;

struct LanguageNumber
{
    uint16_t primary;
    int number;
};

const LanguageNumber kLanguageNumbers[] = {
    {0x36, 0},  {0x01, 1},  {0x2D, 2},  {0x23, 3},  {0x02, 4},  {0x03, 5},  {0x04, 6},  {0x05, 7},
    {0x06, 8},  {0x13, 9},  {0x09, 10}, {0x25, 11}, {0x38, 12}, {0x0B, 13}, {0x0C, 14}, {0x07, 15},
    {0x08, 16}, {0x0D, 17}, {0x0E, 18}, {0x0F, 19}, {0x21, 20}, {0x10, 21}, {0x11, 22}, {0x12, 23},
    {0x26, 24}, {0x27, 25}, {0x14, 26}, {0x15, 27}, {0x16, 28}, {0x18, 29}, {0x19, 30}, {0x1A, 31},
    {0x1B, 32}, {0x24, 33}, {0x0A, 34}, {0x1D, 35}, {0x1E, 36}, {0x1F, 37}, {0x22, 38}, {0x2A, 39},
};

struct CachedText
{
    std::once_flag once;
    EngineString text;
};

// One record so that tests can start over; the engine never resets it.
struct SystemInformationCache
{
    std::once_flag versionOnce;
    bool versionKnown = false;
    OSVERSIONINFOW testedVersion = {};
    std::once_flag versionNumberOnce;
    int versionNumber = -1;
    CachedText computerName;
    CachedText deviceModel;
};

std::unique_ptr<SystemInformationCache> g_SystemCache = std::make_unique<SystemInformationCache>();

void FillTestedVersion(SystemInformationCache& cache)
{
    static const uint32_t kTested[][2] = {{10, 0}, {6, 3}, {6, 2}};
    for (const auto& version : kTested) {
        if (IsWindowsVersionOrGreater(version[0], version[1], 0)) {
            cache.testedVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
            cache.testedVersion.dwPlatformId = VER_PLATFORM_WIN32_NT;
            cache.testedVersion.dwMajorVersion = version[0];
            cache.testedVersion.dwMinorVersion = version[1];
            cache.versionKnown = true;
            return;
        }
    }
}

const char* WindowsReleaseName(const OSVERSIONINFOW& info)
{
    struct Release
    {
        uint32_t major, minor;
        const char* name;
    };
    static const Release kReleases[] = {{5, 0, "Windows 2000"},  {5, 1, "Windows XP"}, {5, 2, "Windows 2003 Server"},
                                        {6, 0, "Windows Vista"}, {6, 1, "Windows 7"},  {6, 2, "Windows 8"},
                                        {6, 3, "Windows 8.1"},   {10, 0, "Windows 10"}};
    if (info.dwPlatformId == 1 && info.dwMajorVersion == 4)
        return "Windows 9x";
    if (info.dwPlatformId == 3)
        return "Windows CE";
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return "unknown Windows version";
    if (info.dwMajorVersion <= 4)
        return "Windows NT";
    for (const Release& release : kReleases)
        if (release.major == info.dwMajorVersion && release.minor == info.dwMinorVersion)
            return release.name;
    return "unknown Windows version";
}

// A 64-bit build always runs on a 64-bit system.
const char* SystemBitsSuffix()
{
    return sizeof(void*) == 8 ? " 64bit" : "";
}

EngineString FormatSystemName(const char* name, const EngineString& servicePack, uint32_t major, uint32_t minor,
                              uint32_t build)
{
    char numbers[64];
    std::snprintf(numbers, sizeof(numbers), "(%u.%u.%u)", major, minor, build & 0xFFFFu);
    return EngineString(name) + " " + servicePack + " " + numbers + SystemBitsSuffix();
}

EngineString WindowsSystemName()
{
    OSVERSIONINFOW info = {};
    if (!GetOSVersionInfo(info))
        return "Unknown Windows version";
    EngineString servicePack;
    for (size_t i = 0; i < std::size(info.szCSDVersion) && info.szCSDVersion[i] != 0; ++i)
        servicePack += static_cast<char>(info.szCSDVersion[i] < 0x80 ? info.szCSDVersion[i] : u'?');
    return FormatSystemName(WindowsReleaseName(info), servicePack, info.dwMajorVersion, info.dwMinorVersion,
                            info.dwBuildNumber);
}

// PRETTY_NAME of /etc/os-release without its quotes; empty when absent.
EngineString ReadPrettyName()
{
    FILE* file = std::fopen("/etc/os-release", "r");
    if (!file)
        return EngineString();
    std::vector<char> bytes(kLongestOsRelease);
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::string_view text(bytes.data(), read);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        constexpr std::string_view kKey = "PRETTY_NAME=";
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        line.remove_prefix(kKey.size());
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
            line = line.substr(1, line.size() - 2);
        return EngineString(line);
    }
    return EngineString();
}

EngineString LinuxSystemName()
{
    utsname names = {};
    unsigned major = 0, minor = 0, patch = 0;
    if (uname(&names) == 0)
        std::sscanf(names.release, "%u.%u.%u", &major, &minor, &patch);
    return FormatSystemName("Linux", ReadPrettyName(), major, minor, patch);
}

EngineString ComputeDeviceModel()
{
    WmiConnection connection;
    EngineString model;
    if (connection.Connect()) {
        const EngineString manufacturer = connection.QueryProperty("Win32_ComputerSystem", "Manufacturer");
        const EngineString product = connection.QueryProperty("Win32_ComputerSystem", "Model");
        if (!product.empty())
            model = manufacturer.empty() ? product : product + " (" + manufacturer + ")";
        else if (!manufacturer.empty())
            model = "Unknown (" + manufacturer + ")";
    }
    if (model.empty())
        model = GetProcessorName() + " (" + IntToString(GetPhysicalMemoryMB()) + " MB)";
    return model;
}
} // namespace

int SystemLanguageFromLangID(uint16_t languageID)
{
    const uint16_t primary = languageID & 0x3FF;
    for (const LanguageNumber& entry : kLanguageNumbers)
        if (entry.primary == primary)
            return entry.number;
    return kOtherLanguage;
}

int GetSystemLanguage()
{
    return SystemLanguageFromLangID(GetUserDefaultLangID());
}

bool IsWindowsVersionOrGreater(uint32_t major, uint32_t minor, uint16_t servicePackMajor)
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = servicePackMajor;
    return VerifyVersionInfoW(info);
}

bool GetOSVersionInfo(OSVERSIONINFOW& info)
{
    OSVERSIONINFOW reported = {};
    reported.dwOSVersionInfoSize = sizeof(reported);
    if (GetVersionExW(reported) &&
        (reported.dwMajorVersion < 6 || (reported.dwMajorVersion == 6 && reported.dwMinorVersion < 2))) {
        info = reported;
        return true;
    }
    SystemInformationCache& cache = *g_SystemCache;
    std::call_once(cache.versionOnce, [&cache] { FillTestedVersion(cache); });
    if (!cache.versionKnown)
        return false;
    info = cache.testedVersion;
    return true;
}

int GetWindowsVersionNumber()
{
    SystemInformationCache& cache = *g_SystemCache;
    std::call_once(cache.versionNumberOnce, [&cache] {
        OSVERSIONINFOW info = {};
        if (GetOSVersionInfo(info))
            cache.versionNumber = static_cast<int>(info.dwMajorVersion * 100 + info.dwMinorVersion * 10);
    });
    return cache.versionNumber;
}

int GetWindowsVersionCode()
{
    OSVERSIONINFOW info = {};
    if (!GetVersionExW(info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return 0;
    return static_cast<int>(info.dwMajorVersion * 10 + info.dwMinorVersion % 10);
}

EngineString GetOperatingSystemName()
{
    return IsWindowsVersionInjected() ? WindowsSystemName() : LinuxSystemName();
}

EngineString TidyProcessorName(const EngineString& name)
{
    EngineString tidy;
    for (size_t i = 0; i < name.size(); ++i) {
        const bool space = std::isspace(static_cast<unsigned char>(name[i])) != 0;
        const bool last = i + 1 == name.size();
        if (space && !last && (tidy.empty() || std::isspace(static_cast<unsigned char>(name[i + 1])) != 0))
            continue;
        tidy += name[i];
    }
    return tidy;
}

EngineString GetProcessorName()
{
    return TidyProcessorName(GetRegistryString(kProcessorKey, "ProcessorNameString", "Unknown", false));
}

int GetProcessorFrequencyMHz()
{
    return static_cast<int>(GetRegistryDword(kProcessorKey, "~MHz", 0, false));
}

EngineString GetComputerName()
{
    CachedText& cached = g_SystemCache->computerName;
    std::call_once(cached.once, [&cached] {
        if (!GetComputerNameUTF8(cached.text) || cached.text.empty())
            cached.text = ".";
    });
    return cached.text;
}

EngineString GetDeviceModel()
{
    CachedText& cached = g_SystemCache->deviceModel;
    std::call_once(cached.once, [&cached] { cached.text = ComputeDeviceModel(); });
    return cached.text;
}

bool WmiConnection::Connect()
{
    m_Connected = WmiConnectServer("root\\cimv2");
    return m_Connected;
}

EngineString WmiConnection::QueryProperty(const char* className, const char* property) const
{
    std::vector<WmiInstance> instances;
    if (!m_Connected || !WmiEnumerateInstances(className, instances))
        return EngineString();
    std::vector<EngineString> values;
    for (const WmiInstance& instance : instances) {
        EngineString value;
        if (!instance.Get(property, value))
            continue;
        value = TrimString(value, " \t");
        if (!value.empty())
            values.push_back(value);
    }
    std::sort(values.begin(), values.end());
    EngineString joined;
    for (const EngineString& value : values)
        joined += value;
    return joined;
}

void ResetSystemInformationCaches()
{
    g_SystemCache = std::make_unique<SystemInformationCache>();
}

namespace {
std::atomic<DeviceUniqueIdentifierSource> g_DeviceUniqueIdentifierSource{nullptr};
} // namespace

void SetDeviceUniqueIdentifierSource(DeviceUniqueIdentifierSource source)
{
    g_DeviceUniqueIdentifierSource.store(source);
}

EngineString GetDeviceUniqueIdentifier()
{
    const DeviceUniqueIdentifierSource source = g_DeviceUniqueIdentifierSource.load();
    return source ? source() : EngineString();
}
