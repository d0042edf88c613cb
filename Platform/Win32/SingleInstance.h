#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

// Keeps one player instance per name running: the first instance holds an exclusive lock on a file named after
// the guard until it ends. The file lives in a folder only the user can write ($XDG_RUNTIME_DIR when it is the
// user's own with mode 0700, else "orbel-<uid>" in the temporary folder, made so); a lock file in any other
// folder, or one that is a link or another user's, is refused and the check is off.
class SingleInstance
{
public:
    // The name may only hold ASCII letters, digits and '-' (see MakeSingleInstanceName); others become '-'.
    explicit SingleInstance(const char* name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes this instance's lock on first use; true when another instance holds it.
    bool IsAnotherInstanceRunning();
    // Bringing the other instance's window forward needs a window system; nothing happens without one.
    void ActivateOtherInstance() {}

    const EngineString& GetLockPath() const { return m_LockPath; }

private:
    EngineString m_LockFolder;
    EngineString m_LockName;
    EngineString m_LockPath;
    int m_Descriptor = -1;
    bool m_Checked = false;
    bool m_OtherRunning = false;
};

// The SHA-1 of the whole resolved path (the given text when it cannot be resolved) as 40 hexadecimal digits:
// two games whose paths end alike never share a name.
EngineString MakeSingleInstanceName(const EngineString& executablePath);
