#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Meshes/BatchVertices.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Textures/Texture2D.h"

#include <atomic>
#include <cstdint>
#include <vector>

// One corner of a sprite's mesh (BatchVertices.h): the position in units relative to the pivot (z 0) and its
// texture coordinate. Stored as the position only (version 2); version 1 data also held the coordinate.
template <> struct SerializeTraits<SpriteVertex>
{
    static constexpr int kLayoutVersion = 2;
    static const char* GetTypeString() { return "SpriteVertex"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(SpriteVertex& data, TransferFunction& transfer)
    {
        transfer.SetVersion(kLayoutVersion);
        Vector3f pos(data.position[0], data.position[1], data.position[2]);
        transfer.Transfer(pos, "pos");
        Vector2f uv(data.uv[0], data.uv[1]);
        if (transfer.IsStoredVersion(1))
            transfer.Transfer(uv, "uv");
        if constexpr (TransferFunction::kIsReading) {
            data = SpriteVertex{{pos.x, pos.y, pos.z}, {uv.x, uv.y}};
        }
    }
};

// A sprite's mesh, shared by copies of its render data and by draws in flight; whoever changes a shared block
// copies it first.
struct SpriteGeometry
{
    std::atomic<int> refCount{1};
    dynamic_array<SpriteVertex> vertices{kMemSprites};
    dynamic_array<uint16_t> indices{kMemSprites};

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the block with the last reference.
    void Release();
};

// Bits of SpriteRenderData::settingsRaw.
enum SpriteSettingsBits : uint32_t
{
    kSpritePacked = 1u << 0,
    kSpritePackingModeRectangle = 1u << 1,
    kSpritePackingRotationShift = 2,
    kSpritePackingRotationMask = 0xFu << kSpritePackingRotationShift,
    kSpriteMeshTight = 1u << 6,
};

enum SpritePackingRotation
{
    kSpriteRotationNone = 0,
    kSpriteRotationFlipHorizontal = 1,
    kSpriteRotationFlipVertical = 2,
    kSpriteRotation180 = 3,
    kSpriteRotation90 = 4,
};

// What a sprite draws: its textures, mesh, the texture rectangle the mesh covers and how it was packed.
class SpriteRenderData
{
public:
    SpriteRenderData();
    SpriteRenderData(const SpriteRenderData& other);
    SpriteRenderData& operator=(const SpriteRenderData& other);
    ~SpriteRenderData();

    // Never null.
    SpriteGeometry& GetGeometry() { return *m_Geometry; }
    const SpriteGeometry& GetGeometry() const { return *m_Geometry; }
    // A new reference for a draw in flight; the holder releases it.
    SpriteGeometry* AcquireGeometry() const
    {
        m_Geometry->AddRef();
        return m_Geometry;
    }
    // Copies a block others hold before it is changed.
    void UnshareGeometry();

    int GetPackingRotation() const
    {
        return int((settingsRaw & kSpritePackingRotationMask) >> kSpritePackingRotationShift);
    }

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw = 0;
    Vector4f uvTransform = Vector4f(1.0f, 0.0f, 1.0f, 0.0f);
    bool uvDirty = true;

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    SpriteGeometry* m_Geometry;
};

// A rectangle of a texture as a small 2D mesh in world units (class ID 213).
class Sprite : public NamedObject
{
public:
    static constexpr int kClassID = 213;
    static constexpr float kDefaultPixelsToUnits = 100.0f;
    static constexpr int kMaxVertices = 65535;

    Sprite(int label, ObjectCreationMode mode);
    ~Sprite() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Builds the sprite from a texture rectangle; pivot is normalised to the rectangle. A tight request on a
    // rect of at least 32 x 32 readable pixels (or a polygon, from the given paths) traces its outline; smaller
    // ones get the quad with the tight bit set, so their geometry may be overridden.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, uint32_t extrude,
                    int meshType, const Vector4f& border, bool isPolygon,
                    const std::vector<std::vector<Vector2f>>* paths = nullptr);
    // Outline paths in units about the pivot: a polygon sprite's mesh boundary, else traced from the pixels (or
    // the given paths when there are some). A negative extrude takes the sprite's own.
    void GetPhysicsShape(float detail, uint8_t alphaTolerance, bool holes, std::vector<std::vector<Vector2f>>& paths,
                         int extrude);
    void GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    // Fills the vertices' texture coordinates.
    static void GenerateUVs(dynamic_array<SpriteVertex>& vertices, const Texture2D& texture, const Vector2f& pivot,
                            const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect,
                            const Vector2f& textureRectOffset, int rotation);
    void GenerateUVsIfNeeded(bool force);
    // Points in rect pixels.
    void SetVertices(const Vector2f* points, size_t count);
    void SetIndices(const uint16_t* indices, size_t count);
    // Validates, reports the first fault with the sprite as context and changes nothing on one.
    bool OverrideGeometry(const Vector2f* points, size_t vertexCount, const uint16_t* indices, size_t indexCount);

    AABB GetBounds(bool flipX = false, bool flipY = false) const;
    Vector2f GetPivot() const;
    Vector2f GetTexturePivot() const;
    Vector4f GetPadding() const;
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    bool CanOverrideGeometry() const { return (m_RD.settingsRaw & kSpriteMeshTight) != 0; }

    // Sets every loaded sprite's UV-dirty flag (after the textures were re-uploaded at another quality).
    static void RequestUVRegenerationForAll();

private:
    // Stored data is outside input: a bad scale or mesh is reported and made harmless.
    void ValidateLoadedData();
    Texture2D* ResolveTexture() const;

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    float m_PixelsToUnits = kDefaultPixelsToUnits;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    SpriteRenderData m_RD;
};

// The message OverrideGeometry reports for too many vertices (also used when stored data has too many).
extern const char* const kSpriteVertexArrayTooLarge;

template <typename TransferFunction> void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    // Draws in flight may hold the block: read into a copy of its own.
    if constexpr (TransferFunction::kIsReading)
        UnshareGeometry();
    transfer.Transfer(m_Geometry->vertices, "vertices");
    transfer.Transfer(m_Geometry->indices, "indices");
    transfer.Align();
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
}

template <typename TransferFunction> void Sprite::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        ValidateLoadedData();
}
