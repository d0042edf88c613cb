#include "Platform/Win32/SystemQueries.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
constexpr uint32_t kFirstUnmanifestedVersion = 0x0602; // 6.2: what newer systems report without a manifest
constexpr uint16_t kSubLanguageDefault = 1;

ConfiguredWindowsVersion g_Version;
bool g_Injected = false;

uint32_t Packed(uint32_t major, uint32_t minor)
{
    return (major << 8) | (minor & 0xFF);
}

struct LanguageCode
{
    const char* code;
    uint16_t primary;
};

// ISO 639-1 codes (and old aliases) onto Windows primary language IDs.
const LanguageCode kLanguages[] = {
    {"af", 0x36}, {"ar", 0x01}, {"eu", 0x2D}, {"be", 0x23}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05},
    {"da", 0x06}, {"nl", 0x13}, {"en", 0x09}, {"et", 0x25}, {"fo", 0x38}, {"fi", 0x0B}, {"fr", 0x0C}, {"de", 0x07},
    {"el", 0x08}, {"he", 0x0D}, {"iw", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"id", 0x21}, {"in", 0x21}, {"it", 0x10},
    {"ja", 0x11}, {"ko", 0x12}, {"lv", 0x26}, {"lt", 0x27}, {"no", 0x14}, {"nb", 0x14}, {"nn", 0x14}, {"pl", 0x15},
    {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A}, {"bs", 0x1A}, {"sk", 0x1B}, {"sl", 0x24},
    {"es", 0x0A}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"uk", 0x22}, {"vi", 0x2A},
};
} // namespace

bool GetVersionExW(OSVERSIONINFOW& info)
{
    if (g_Version.failGetVersion)
        return false;
    const bool capped = Packed(g_Version.major, g_Version.minor) >= kFirstUnmanifestedVersion;
    info.dwMajorVersion = capped ? 6 : g_Version.major;
    info.dwMinorVersion = capped ? 2 : g_Version.minor;
    info.dwBuildNumber = capped ? 9200 : g_Version.build;
    info.dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info.szCSDVersion, 0, sizeof(info.szCSDVersion));
    const char* pack = capped ? "" : g_Version.servicePack;
    for (size_t i = 0; pack[i] != '\0' && i + 1 < std::size(info.szCSDVersion); ++i)
        info.szCSDVersion[i] = static_cast<char16_t>(static_cast<unsigned char>(pack[i]));
    return true;
}

bool VerifyVersionInfoW(const OSVERSIONINFOEXW& info)
{
    const uint32_t configured = Packed(g_Version.major, g_Version.minor);
    const uint32_t asked = Packed(info.dwMajorVersion, info.dwMinorVersion);
    return configured > asked || (configured == asked && g_Version.servicePackMajor >= info.wServicePackMajor);
}

void InjectWindowsVersion(const ConfiguredWindowsVersion& version)
{
    g_Version = version;
    g_Injected = true;
}

void ResetWindowsVersion()
{
    g_Version = ConfiguredWindowsVersion();
    g_Injected = false;
}

bool IsWindowsVersionInjected()
{
    return g_Injected;
}

bool GetComputerNameUTF8(EngineString& name)
{
    char buffer[1024] = {};
    if (gethostname(buffer, sizeof(buffer) - 1) != 0)
        return false;
    name = buffer;
    return true;
}

uint16_t GetUserDefaultLangID()
{
    const char* locale = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && value[0] != '\0') {
            locale = value;
            break;
        }
    }
    if (!locale)
        return 0;
    const std::string_view text(locale);
    const std::string_view language = text.substr(0, text.find_first_of("_.@"));
    for (const LanguageCode& entry : kLanguages)
        if (language == entry.code)
            return static_cast<uint16_t>(entry.primary | (kSubLanguageDefault << 10));
    return 0;
}

EngineString GetSystemFontFolder()
{
    const char* folder = std::getenv("ORBEL_FONT_FOLDER");
    if (folder && *folder)
        return EngineString(folder);
    return EngineString("/usr/share/fonts/truetype/dejavu");
}

namespace {
// The Windows default; read on the main thread only.
uint32_t g_CaretBlinkTime = 530;
} // namespace

uint32_t GetCaretBlinkTime()
{
    return g_CaretBlinkTime;
}

void SetCaretBlinkTime(uint32_t milliseconds)
{
    g_CaretBlinkTime = milliseconds;
}
