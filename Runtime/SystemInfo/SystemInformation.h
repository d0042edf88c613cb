#pragma once

#include "Platform/Win32/SystemQueries.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Utilities/PhysicalMemory.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"

#include <cstdint>

// Facts about the machine for scripts and the hardware report (the processor count and memory size are the
// foundation's). The texts that cost a system query are computed once per process (each behind its own once-flag)
// and kept.

// The user's language as the scripting language number (42 for any other).
int GetSystemLanguage();
// The scripting number of a Windows language ID (its primary language, the low 10 bits).
int SystemLanguageFromLangID(uint16_t languageID);

bool IsWindowsVersionOrGreater(uint32_t major, uint32_t minor, uint16_t servicePackMajor);
// The version as reported, or the tested one from Windows 8 on; false when neither is known.
bool GetOSVersionInfo(OSVERSIONINFOW& info);
// major x 100 + minor x 10 (Windows 10: 1000), -1 when unknown; computed once.
int GetWindowsVersionNumber();
// From the version call directly: major x 10 + minor mod 10 on the NT platform, else 0.
int GetWindowsVersionCode();

// "<name> <service pack> (<major>.<minor>.<build>)< 64bit>". An injected Windows version names its Windows
// release; otherwise the running system: "Linux", its PRETTY_NAME, the kernel release's numbers and " 64bit".
EngineString GetOperatingSystemName();
// The processor key's name with blanks tidied, "Unknown" without one.
EngineString GetProcessorName();
// Runs of blanks reduced to their last character, leading blanks dropped (a last blank stays).
EngineString TidyProcessorName(const EngineString& name);
int GetProcessorFrequencyMHz();
// "." when the name cannot be read or is empty; cached.
EngineString GetComputerName();
// "<model> (<manufacturer>)", the model or "Unknown (<manufacturer>)" from the computer-system instances, else
// "<processor> (<n> MB)"; cached.
EngineString GetDeviceModel();

// A connection to the management service's "root\\cimv2".
class WmiConnection
{
public:
    bool Connect();
    bool IsConnected() const { return m_Connected; }
    // The class's non-empty values of the property, trimmed, sorted by bytes and joined with nothing between;
    // empty when the enumeration fails.
    EngineString QueryProperty(const char* className, const char* property) const;

private:
    bool m_Connected = false;
};

// The machine's identifier for scripts; "" until a source is installed (the machine-identity service sets one).
using DeviceUniqueIdentifierSource = EngineString (*)();
void SetDeviceUniqueIdentifierSource(DeviceUniqueIdentifierSource source);
EngineString GetDeviceUniqueIdentifier();

// Tests: forget the cached texts and version, so the next call computes them again. Not thread-safe.
void ResetSystemInformationCaches();
