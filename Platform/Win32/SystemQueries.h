#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

// The machine facts the engine asks Windows for, answered from Linux: the version calls answer a configured
// Windows version (10.0 unless a test injects another), the computer name comes from gethostname and the user's
// language from the locale variables.

constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW
{
    uint32_t dwOSVersionInfoSize;
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char16_t szCSDVersion[128];
};

struct OSVERSIONINFOEXW : OSVERSIONINFOW
{
    uint16_t wServicePackMajor;
    uint16_t wServicePackMinor;
};

// As for a program without a compatibility manifest: versions from 6.2 on report 6.2. False when a test made the
// call fail.
bool GetVersionExW(OSVERSIONINFOW& info);
// Whether the configured version is at least the record's major, minor and service-pack major (the only
// comparison the engine makes).
bool VerifyVersionInfoW(const OSVERSIONINFOEXW& info);

// Tests: the Windows version the calls answer (platform 2, the given build and service-pack text), and whether
// GetVersionExW fails. Injecting marks the version as chosen, which the operating-system name honours.
struct ConfiguredWindowsVersion
{
    uint32_t major = 10;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint16_t servicePackMajor = 0;
    const char* servicePack = "";
    bool failGetVersion = false;
};
void InjectWindowsVersion(const ConfiguredWindowsVersion& version);
// Back to the default 10.0, not injected.
void ResetWindowsVersion();
bool IsWindowsVersionInjected();

// GetComputerNameW in UTF-8; false when the name cannot be read.
bool GetComputerNameUTF8(EngineString& name);

// GetUserDefaultLangID: the language of LC_ALL, LC_MESSAGES or LANG (the first set) as a Windows language ID
// (primary language in the low 10 bits, sub-language 1); 0 (neutral) for an unknown one or none.
uint16_t GetUserDefaultLangID();

// Where the system's font files are (what the Windows directory's "Fonts" folder is to the engine): the
// environment's ORBEL_FONT_FOLDER when set and not empty, else the folder of the DejaVu fonts package.
EngineString GetSystemFontFolder();

// GetCaretBlinkTime: the caret's blink time in milliseconds, 530 unless a test set another (0 is allowed).
uint32_t GetCaretBlinkTime();
void SetCaretBlinkTime(uint32_t milliseconds);
