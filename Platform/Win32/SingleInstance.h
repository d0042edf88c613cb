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

    // Takes this instance's lock on first use. True when another instance holds it and answers on its identity
    // socket; one that holds the lock without listening (it has no window yet, or hangs) does not count.
    bool IsAnotherInstanceRunning();
    // Asks the instance found by IsAnotherInstanceRunning to bring its window forward: one byte on a new
    // connection, sent within 200 ms, once. False when none was found or the byte could not be sent.
    bool ActivateOtherInstance();

    // The holder of the lock, once its window exists: listens on "<name>IdentityMessage" beside the lock file.
    bool StartListening();
    // Takes the pending requests of other instances without waiting; true when at least one asked for the
    // window. Connections from another user are dropped.
    bool HandleIdentityMessages();

    const EngineString& GetLockPath() const { return m_LockPath; }
    const EngineString& GetIdentityPath() const { return m_IdentityPath; }

private:
    EngineString m_LockFolder;
    EngineString m_LockName;
    EngineString m_LockPath;
    EngineString m_IdentityName;
    EngineString m_IdentityPath;
    int m_Descriptor = -1;
    int m_Listener = -1;
    bool m_Checked = false;
    bool m_OtherRunning = false;
    bool m_Activated = false;
};

// The SHA-1 of the whole resolved path (the given text when it cannot be resolved) as 40 hexadecimal digits:
// two games whose paths end alike never share a name.
EngineString MakeSingleInstanceName(const EngineString& executablePath);
