#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/OwnedListNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Shaders/Material.h"

#include <atomic>
#include <cstdint>

// What draws of one billboard asset read, shared with fill jobs in flight; copied before it changes while shared.
struct BillboardData
{
    // Draws of a const asset take references too.
    mutable std::atomic<int> refCount{1};
    int32_t label = kMemRenderer;
    float width = 0.0f;
    float height = 0.0f;
    float bottom = 0.0f;
    // Per image its atlas rectangle (x, y, width, height); negative width and height: stored rotated.
    dynamic_array<Vector4f> imageTexCoords{kMemRenderer};
    // The outline's corners in 0..1 billboard space and its triangles.
    dynamic_array<Vector2f> vertices{kMemRenderer};
    dynamic_array<uint16_t> indices{kMemRenderer};

    void AddRef() const { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const;
};

// A camera-facing impostor: its size, outline mesh, the atlas rectangles of its views and its material (class ID
// 226). The billboard renderers that show it are on its user list and hear of its changes and deletion.
class BillboardAsset : public NamedObject
{
public:
    static constexpr int kClassID = 226;
    static constexpr int kLayoutVersion = 2;

    BillboardAsset(int label, ObjectCreationMode mode);
    ~BillboardAsset() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    void SetWidth(float value);
    void SetHeight(float value);
    void SetBottom(float value);
    int GetImageCount() const { return int(m_Data->imageTexCoords.size()); }
    int GetVertexCount() const { return int(m_Data->vertices.size()); }
    int GetIndexCount() const { return int(m_Data->indices.size()); }
    AABB GetBounds() const;

    const BillboardData& GetData() const { return *m_Data; }
    // A new reference for a draw; the holder releases it.
    BillboardData* AcquireData() const
    {
        m_Data->AddRef();
        return m_Data;
    }
    // The writable block (copied first when shared).
    BillboardData& GetWritableData();
    void UnshareData();

    PPtr<Material> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<Material> material) { m_Material = material; }

    // Puts the renderer's link at the front of the user list.
    void AddUser(OwnedListNode<Object>& link);

private:
    void NotifyUsers(const ComponentMessage& message);
    // Version 1 marked rotated images by flags; they read as negative sizes.
    void ApplyRotatedFlags(const dynamic_array<bool>& rotated);

    BillboardData* m_Data;
    PPtr<Material> m_Material;
    OwnedListNode<Object> m_Users;
};

template <typename TransferFunction> void BillboardAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    if constexpr (TransferFunction::kIsReading)
        UnshareData();
    BillboardData& data = *m_Data;
    transfer.Transfer(data.width, "width");
    transfer.Transfer(data.bottom, "bottom");
    transfer.Transfer(data.height, "height");
    transfer.Transfer(data.imageTexCoords, "imageTexCoords");
    if (transfer.IsStoredVersion(1)) {
        dynamic_array<bool> rotated(kMemTempAlloc);
        transfer.Transfer(rotated, "rotated");
        ApplyRotatedFlags(rotated);
    }
    transfer.Transfer(data.vertices, "vertices");
    transfer.Transfer(data.indices, "indices");
    transfer.Align();
    transfer.Transfer(m_Material, "material");
}
