#pragma once

#include "Runtime/Serialize/TransferFlags.h"

#include <cstdint>

// The head every transfer mode begins with; class routines may read it.
class TransferBase
{
public:
    TransferBase(uint32_t flags, int memoryLabel) : m_Flags(flags), m_MemoryLabel(memoryLabel) {}

    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    // Label of every allocation a reading routine makes while filling the object.
    int GetMemoryLabel() const { return m_MemoryLabel; }

    // Only the builder records meta flags that a value type adds to its own node.
    void AddMetaFlag(uint32_t /*flags*/) {}
    // Only the builder and the stored-layout reader record versions; the other modes ignore them.
    void SetVersion(int /*version*/) {}
    // Only the stored-layout reader meets older layouts. Every other mode handles the current one, so a
    // class's one routine asks these in every mode: the data has the declared version and no older one.
    bool IsCurrentVersion() const { return true; }
    bool IsStoredVersion(int /*olderVersion*/) const { return false; }
    bool IsStoredVersionAtMost(int /*olderVersion*/) const { return false; }

protected:
    uint32_t m_Flags;
    void* m_UserData = nullptr;
    int m_MemoryLabel;
};
