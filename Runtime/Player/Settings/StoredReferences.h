#pragma once

#include "Runtime/Serialize/SerializeTraits.h"

// A reference to a texture, stored as "PPtr<Texture2D>" (m_FileID, m_PathID). The texture classes live in the
// graphics area above the settings, so the settings keep the instance ID and graphics resolves it.
struct TextureReference
{
    int instanceID = 0;

    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
    bool operator==(const TextureReference& other) const { return instanceID == other.instanceID; }
};
