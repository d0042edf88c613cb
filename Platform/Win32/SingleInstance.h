#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

// Keeps one player instance per name running: the first instance holds an exclusive lock on a file named after
// the guard in the user's runtime folder ($XDG_RUNTIME_DIR, else the temporary folder) until it ends.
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
    EngineString m_LockPath;
    int m_Descriptor = -1;
    bool m_Checked = false;
    bool m_OtherRunning = false;
};

// The last 30 characters of the path with every character that is not an ASCII letter or digit made '-'.
EngineString MakeSingleInstanceName(const EngineString& executablePath);
