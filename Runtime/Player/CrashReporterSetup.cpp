#include "Runtime/Player/CrashReporterSetup.h"

#include "Platform/Win32/CrashHandler.h"
#include "Platform/Win32/FatalError.h"
#include "Runtime/Foundation/Utilities/EngineVersion.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
CrashHandler* g_CrashHandler = nullptr;
// Kept as plain text: the crash callback runs in a signal handler and may not allocate.
char g_LogPath[4096];

EngineString ExecutableFolder()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    return GetParentPathName(path);
}

// Copies with read and write only; the copy is private like the rest of the folder.
void CopyLogInto(const char* folderPath)
{
    if (!g_LogPath[0])
        return;
    const char* slash = std::strrchr(g_LogPath, '/');
    char target[4096 + 256];
    std::snprintf(target, sizeof(target), "%s%s", folderPath, slash ? slash + 1 : g_LogPath);
    const int source = open(g_LogPath, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return;
    const int copy = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (copy >= 0) {
        static char buffer[16384];
        ssize_t read_ = 0;
        while ((read_ = read(source, buffer, sizeof(buffer))) > 0) {
            if (write(copy, buffer, static_cast<size_t>(read_)) != read_)
                break;
        }
        close(copy);
    }
    close(source);
}
} // namespace

void OnPlayerCrash(const char* folderPath)
{
    // There is no cursor clip or hidden cursor to give back here: the window layer keeps none.
    WriteCrashLogText("**** Crash! ****\n");
    CopyLogInto(folderPath);
}

void SetupCrashReporter(const char* logPath)
{
    if (g_CrashHandler)
        return;
    std::snprintf(g_LogPath, sizeof(g_LogPath), "%s", logPath ? logPath : "");
    g_CrashHandler = CrashHandler::Create(nullptr, "Orbel Player", kEngineVersionText, ExecutableFolder().c_str());
    g_CrashHandler->SetCrashCallback(&OnPlayerCrash, AreDialogsOff());
    g_CrashHandler->Install();
    if (g_LogPath[0])
        g_CrashHandler->AddFile(g_LogPath, "Output log file");
    InstallUnhandledExceptionFilter();
}

void RemoveCrashReporter()
{
    delete g_CrashHandler;
    g_CrashHandler = nullptr;
    g_LogPath[0] = '\0';
}
