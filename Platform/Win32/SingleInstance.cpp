#include "Platform/Win32/SingleInstance.h"

#include "Runtime/Foundation/Hash/GenerateHash.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr const char* kLockSuffix = "-SingleInstanceMutex";
constexpr const char* kIdentitySuffix = "IdentityMessage";
constexpr int kIdentityTimeoutMs = 200;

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
bool FillSocketAddress(const EngineString& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket of this user's in the private folder; anything else there is not the other instance.
bool IsOwnSocket(const EngineString& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == geteuid();
}

bool IsPeerThisUser(int descriptor)
{
    ucred credentials = {};
    socklen_t length = sizeof(credentials);
    return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == geteuid();
}

// A connection to the user's own socket at the path, its connect and send bounded by the identity time-out (a
// holder that hangs with a full backlog would otherwise block the caller); -1 when none answers.
int ConnectToOwnSocket(const EngineString& path)
{
    sockaddr_un address;
    if (!IsOwnSocket(path) || !FillSocketAddress(path, address))
        return -1;
    const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return -1;
    const timeval timeout = {0, kIdentityTimeoutMs * 1000};
    if (setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0 ||
        connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        !IsPeerThisUser(connection)) {
        close(connection);
        return -1;
    }
    return connection;
}

// Waits at most the identity time-out for the descriptor to be ready.
bool WaitReady(int descriptor, short events)
{
    pollfd entry = {descriptor, events, 0};
    return poll(&entry, 1, kIdentityTimeoutMs) == 1 && (entry.revents & events) != 0;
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
    m_IdentityName = SafeFileName(name ? name : "") + kIdentitySuffix;
    m_IdentityPath = m_LockFolder + "/" + m_IdentityName;
}

SingleInstance::~SingleInstance()
{
    if (m_Listener >= 0) {
        close(m_Listener);
        unlink(m_IdentityPath.c_str());
    }
    if (m_Descriptor >= 0)
        close(m_Descriptor);
}

bool SingleInstance::StartListening()
{
    sockaddr_un address;
    if (m_Listener >= 0 || m_Descriptor < 0 || !IsPrivateFolder(m_LockFolder.c_str()) ||
        !FillSocketAddress(m_IdentityPath, address))
        return m_Listener >= 0;
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    // Holding the lock, any socket left there is a crashed holder's.
    if (IsOwnSocket(m_IdentityPath))
        unlink(m_IdentityPath.c_str());
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(m_IdentityPath.c_str(), 0600) != 0 || listen(listener, 8) != 0) {
        close(listener);
        return false;
    }
    m_Listener = listener;
    return true;
}

bool SingleInstance::HandleIdentityMessages()
{
    if (m_Listener < 0)
        return false;
    bool asked = false;
    for (;;) {
        const int connection = accept4(m_Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0)
            break;
        char byte = 0;
        if (IsPeerThisUser(connection) && WaitReady(connection, POLLIN) && recv(connection, &byte, 1, 0) == 1)
            asked = true;
        close(connection);
    }
    return asked;
}

bool SingleInstance::ActivateOtherInstance()
{
    if (!m_OtherRunning || m_Activated)
        return false;
    m_Activated = true;
    // A connection of its own, made now: the check's connection is long gone, so a copy that showed its message
    // first still reaches the holder, which waits only briefly for each byte.
    const int connection = ConnectToOwnSocket(m_IdentityPath);
    if (connection < 0)
        return false;
    const char byte = 1;
    const bool sent = send(connection, &byte, 1, MSG_NOSIGNAL) == 1;
    close(connection);
    return sent;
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
    if (flock(m_Descriptor, LOCK_EX | LOCK_NB) == 0)
        return false;
    close(m_Descriptor);
    m_Descriptor = -1;
    // The holder counts once it answers on its identity socket; the connection only proves that and asks nothing.
    const int connection = ConnectToOwnSocket(m_IdentityPath);
    if (connection < 0)
        return false;
    close(connection);
    m_OtherRunning = true;
    return true;
}
