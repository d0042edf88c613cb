#include "Platform/Win32/SingleInstance.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr size_t kMaximumNameLength = 30;

bool IsAsciiLetterOrDigit(char character)
{
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'z') ||
           (character >= 'A' && character <= 'Z');
}

EngineString RuntimeFolder()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder && folder[0] == '/')
        return EngineString(folder);
    folder = std::getenv("TMPDIR");
    return folder && folder[0] == '/' ? EngineString(folder) : EngineString("/tmp");
}
} // namespace

EngineString MakeSingleInstanceName(const EngineString& executablePath)
{
    EngineString name = executablePath.size() > kMaximumNameLength
                            ? executablePath.substr(executablePath.size() - kMaximumNameLength)
                            : executablePath;
    for (char& character : name)
        if (!IsAsciiLetterOrDigit(character))
            character = '-';
    return name;
}

SingleInstance::SingleInstance(const char* name)
{
    // The name becomes a file name: keep it to letters, digits and '-' whatever the caller passed.
    EngineString safeName = MakeSingleInstanceName(name ? name : "");
    m_LockPath = RuntimeFolder() + "/" + safeName + "-SingleInstanceMutex";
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
    m_Descriptor = open(m_LockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_Descriptor < 0)
        return false;
    if (flock(m_Descriptor, LOCK_EX | LOCK_NB) != 0) {
        m_OtherRunning = true;
        close(m_Descriptor);
        m_Descriptor = -1;
    }
    return m_OtherRunning;
}
