#pragma once

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"

#include <vector>

// A LOD group as stored up to version 1: its levels as LODStruct50 with a fade mode each, and neither a fade mode
// nor an animation flag of the group's own.
struct LODGroupVersion1
{
    PPtr<GameObject> gameObject;
    Vector3f localReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float size = 1.0f;
    std::vector<LODStruct50> lods;
    bool enabled = true;

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(localReferencePoint, "m_LocalReferencePoint");
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(lods, "m_LODs");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};

// Its stored layout, by which a reader reads version 1 data.
inline TypeTree LODGroupVersion1Tree()
{
    LODGroupVersion1 layout;
    return StoredTree("LODGroup", [&layout](TypeTreeBuilder& builder) { layout.Transfer(builder); });
}

// Its bytes in this machine's order; false when they could not be written.
inline bool WriteLODGroupVersion1(LODGroupVersion1& stored, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter cache(bytes);
    BinaryStreamWriter writer(0, kMemTempAlloc);
    writer.SetCacheWriter(cache);
    stored.Transfer(writer);
    return writer.CompleteWriting();
}
