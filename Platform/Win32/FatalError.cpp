#include "Platform/Win32/FatalError.h"

#include "Platform/Win32/DialogHost.h"
#include "Runtime/Foundation/Logging/LogFile.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr size_t kMaximumDetailLength = 2047;

Mutex& DetailsMutex()
{
    static Mutex mutex;
    return mutex;
}

EngineString& Details()
{
    static EngineString details;
    return details;
}

bool g_DialogsOff = false;
} // namespace

void AddErrorDetails(const char* format, ...)
{
    char entry[kMaximumDetailLength + 1];
    va_list args;
    va_start(args, format);
    if (format)
        std::vsnprintf(entry, sizeof(entry), format, args);
    else
        entry[0] = '\0';
    va_end(args);
    PrintToLog("%s\n", entry);
    MutexLock lock(DetailsMutex());
    if (!Details().empty())
        Details() += "\r\n";
    Details() += entry;
}

EngineString GetErrorDetails()
{
    MutexLock lock(DetailsMutex());
    return Details();
}

void ClearErrorDetails()
{
    MutexLock lock(DetailsMutex());
    Details().clear();
}

void SetDialogsOff(bool off)
{
    g_DialogsOff = off;
}

bool AreDialogsOff()
{
    return g_DialogsOff;
}

void ShowFatalErrorDialog(const char* message)
{
    const EngineString details = GetErrorDetails();
    EngineString text(message ? message : "");
    if (!details.empty())
        text += "\n" + details;
    ReportMessage(text.c_str(), 0, "", __LINE__, kReportError);
    // Standard error as well: before the log file exists the report goes to standard output, afterwards into the
    // file, and the person who started the player should see why it stopped either way: the terminal's standard
    // error, not the log file that receives it meanwhile.
    WriteToStartingStandardError(("Fatal error: " + text + "\n").c_str());
    if (AreDialogsOff())
        return;
    if (details.empty())
        MessageBoxA(nullptr, message ? message : "", "Fatal error", MB_ICONERROR);
    else
        ShowErrorDetailsDialog(message, details.c_str());
}

void ExitWithFatalError(const char* message)
{
    ShowFatalErrorDialog(message);
    std::exit(1);
}
