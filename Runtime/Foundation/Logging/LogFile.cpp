#include "Runtime/Foundation/Logging/LogFile.h"

#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
// Guarded by the log output mutex. Descriptors of standard output and error from before the redirection, -1
// when none is held.
int g_SavedStandardOutput = -1;
int g_SavedStandardError = -1;

EngineString& LogFilePath()
{
    static EngineString path;
    return path;
}

// Removes an old log, but only a regular file, never through a symbolic link: what else sits at the path may
// belong to someone else.
void DeleteOldLogFile(const char* path)
{
    struct stat status;
    if (lstat(path, &status) != 0)
        return;
    if (!S_ISREG(status.st_mode)) {
        EngineString message("The log file path '");
        message += path;
        message += "' is not a regular file; it was not deleted.";
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportWarning);
        return;
    }
    unlink(path);
}

int DuplicateAboveStandardStreams(int descriptor)
{
    return fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
}

bool RedirectStandardStreams(const char* path)
{
    g_SavedStandardOutput = DuplicateAboveStandardStreams(STDOUT_FILENO);
    if (g_SavedStandardOutput < 0)
        return false;
    g_SavedStandardError = DuplicateAboveStandardStreams(STDERR_FILENO);
    if (g_SavedStandardError < 0)
        return false;
    // Opened apart and then moved onto 1 and 2: a failed open leaves the standard streams untouched. A new or
    // regular file only: never through a link, and never a pipe or device, whose open could block start-up.
    int file = OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0644);
    if (file < 0)
        return false;
    bool redirected = dup2(file, STDOUT_FILENO) >= 0 && dup2(STDOUT_FILENO, STDERR_FILENO) >= 0;
    close(file);
    return redirected;
}

void RestoreDescriptor(int& saved, int target)
{
    if (saved < 0)
        return;
    dup2(saved, target);
    close(saved);
    saved = -1;
}

// The viewer may run for long; its exit status is collected on a side thread so that it leaves no zombie.
void ReapInBackground(pid_t child)
{
    try {
        std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the finished viewer stays a zombie until the process ends.
    }
}

// A relative path that begins with '-' would read as an option of the viewer.
EngineString ViewerArgumentFor(const EngineString& path)
{
    return path[0] == '-' ? EngineString("./") + path : path;
}
} // namespace

EngineString SetLogFilePath(const char* path)
{
    MutexLock lock(GetLogOutputMutex());
    EngineString& stored = LogFilePath();
    stored = path ? path : "";
    const char* overridePath = std::getenv("ORBEL_LOG_FILE");
    if (!stored.empty() && overridePath && overridePath[0] != '\0')
        stored = overridePath;
    return stored;
}

EngineString GetLogFilePath()
{
    MutexLock lock(GetLogOutputMutex());
    return LogFilePath();
}

EngineString SetupLogFilePath(const char* dataFolder)
{
    EngineString path;
    if (!HasCommandLineArgument("nolog")) {
        path = GetCommandLineArgumentValue("logfile");
        if (path.empty())
            path = AppendPathName(dataFolder ? dataFolder : "", "output_log.txt");
    }
    EngineString inEffect = SetLogFilePath(path.c_str());
    if (!inEffect.empty())
        DeleteOldLogFile(inEffect.c_str());
    return inEffect;
}

bool OpenLogFile()
{
    MutexLock lock(GetLogOutputMutex());
    if (LogFilePath().empty()) {
        ChooseLogOutput(stdout);
        return false;
    }
    // What was printed before belongs to the old destination.
    std::fflush(stdout);
    std::fflush(stderr);
    if (!RedirectStandardStreams(LogFilePath().c_str())) {
        CloseLogFile();
        ChooseLogOutput(stdout);
        return false;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    ChooseLogOutput(stdout);
    return true;
}

void CloseLogFile()
{
    MutexLock lock(GetLogOutputMutex());
    ChooseLogOutput(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    RestoreDescriptor(g_SavedStandardOutput, STDOUT_FILENO);
    RestoreDescriptor(g_SavedStandardError, STDERR_FILENO);
    LogFilePath().clear();
}

void WriteToStartingStandardError(const char* text)
{
    if (!text)
        return;
    MutexLock lock(GetLogOutputMutex());
    std::fflush(stderr);
    const int descriptor = g_SavedStandardError >= 0 ? g_SavedStandardError : STDERR_FILENO;
    for (size_t left = std::strlen(text); left > 0;) {
        const ssize_t written = write(descriptor, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

bool OpenConsoleFile()
{
    EngineString path = GetLogFilePath();
    if (path.empty())
        return false;
    // An argument vector, never a shell command line: the path cannot change what runs.
    return SpawnDesktopOpener(ViewerArgumentFor(path).c_str()) == 0;
}

int SpawnDesktopOpener(const char* argument)
{
    EngineString copy = argument ? argument : "";
    char program[] = "xdg-open";
    char* arguments[] = {program, copy.data(), nullptr};
    pid_t viewer = 0;
    if (const int error = posix_spawnp(&viewer, program, nullptr, nullptr, arguments, environ))
        return error;
    ReapInBackground(viewer);
    return 0;
}
