#pragma once

#include "Runtime/Serialize/SerializeTraits.h"

// A reference stored as (m_FileID, m_PathID) to an object of a class that lives in the graphics area above the
// settings: the settings keep the instance ID and graphics resolves it. Each kind names its stored type.
struct StoredReference
{
    int instanceID = 0;

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
    bool operator==(const StoredReference& other) const { return instanceID == other.instanceID; }
};

struct TextureReference : StoredReference
{
    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
};

struct StoredShaderReference : StoredReference
{
    static const char* GetTypeString() { return "PPtr<Shader>"; }
};
