#include "Platform/Win32/SingleInstance.h"

#include "Runtime/Foundation/Hash/GenerateHash.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kLockSuffix = "-SingleInstanceMutex";

bool IsAsciiLetterOrDigit(char character)
{
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'z') ||
           (character >= 'A' && character <= 'Z');
}

EngineString SafeFileName(const char* name)
{
    EngineString safe(name);
    for (char& character : safe)
        if (!IsAsciiLetterOrDigit(character) && character != '-')
            character = '-';
    return safe;
}

// Only the user can reach it: a folder, not a link, owned by the user, with no access for anyone else.
bool IsPrivateFolder(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 07777) == 0700;
}

bool IsPrivateFolder(const char* path)
{
    struct stat status;
    return lstat(path, &status) == 0 && IsPrivateFolder(status);
}

// $XDG_RUNTIME_DIR when it is private; else "orbel-<uid>" in the temporary folder, made when missing. A shared
// folder would let another user create the lock first and hold it.
EngineString LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return EngineString(runtime);
    const char* temporary = std::getenv("TMPDIR");
    EngineString folder = temporary && temporary[0] == '/' ? EngineString(temporary) : EngineString("/tmp");
    folder += "/orbel-";
    folder += std::to_string(geteuid()).c_str();
    mkdir(folder.c_str(), 0700);
    return folder;
}

// The lock file, opened in the folder only when that is still private, and only a regular file of the user's.
int OpenLockFile(const EngineString& folder, const EngineString& name)
{
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return -1;
    struct stat status;
    int descriptor = -1;
    if (fstat(directory, &status) == 0 && IsPrivateFolder(status))
        descriptor = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    close(directory);
    if (descriptor >= 0 &&
        (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid())) {
        close(descriptor);
        descriptor = -1;
    }
    return descriptor;
}
} // namespace

EngineString MakeSingleInstanceName(const EngineString& executablePath)
{
    char resolved[PATH_MAX];
    const EngineString path = realpath(executablePath.c_str(), resolved) ? EngineString(resolved) : executablePath;
    return GenerateHash(path.data(), path.size());
}

SingleInstance::SingleInstance(const char* name)
{
    // The name becomes a file name: keep it to letters, digits and '-' whatever the caller passed.
    m_LockFolder = LockFolder();
    m_LockName = SafeFileName(name ? name : "") + kLockSuffix;
    m_LockPath = m_LockFolder + "/" + m_LockName;
}

SingleInstance::~SingleInstance()
{
    if (m_Descriptor >= 0)
        close(m_Descriptor);
}

bool SingleInstance::IsAnotherInstanceRunning()
{
    if (m_Checked)
        return m_OtherRunning;
    m_Checked = true;
    m_Descriptor = OpenLockFile(m_LockFolder, m_LockName);
    if (m_Descriptor < 0) {
        EngineString message = "The single-instance lock '" + m_LockPath + "' is not a file of this user in a ";
        message += "folder only this user can write; the single-instance check is off.";
        ORBEL_WARNING(message.c_str());
        return false;
    }
    if (flock(m_Descriptor, LOCK_EX | LOCK_NB) != 0) {
        m_OtherRunning = true;
        close(m_Descriptor);
        m_Descriptor = -1;
    }
    return m_OtherRunning;
}
