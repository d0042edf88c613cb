#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"

// The stored layouts of version 1: sprite vertices that held their texture coordinate, and billboard assets that
// marked rotated images by flags.
namespace legacy_sprite_layouts {
struct LegacyVertex
{
    Vector3f pos;
    Vector2f uv;
    static const char* GetTypeString() { return "SpriteVertex"; }
    template <typename T> void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(pos, "pos");
        t.Transfer(uv, "uv");
    }
};

struct LegacyRenderData
{
    PPtr<Texture2D> texture, alphaTexture;
    dynamic_array<LegacyVertex> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw = 0;
    Vector4f uvTransform;
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <typename T> void Transfer(T& t)
    {
        t.Transfer(texture, "texture");
        t.Transfer(alphaTexture, "alphaTexture");
        t.Transfer(vertices, "vertices");
        t.Transfer(indices, "indices");
        t.Align();
        t.Transfer(textureRect, "textureRect");
        t.Transfer(textureRectOffset, "textureRectOffset");
        t.Transfer(settingsRaw, "settingsRaw");
        t.Transfer(uvTransform, "uvTransform");
    }
};

// A sprite whose vertices are of version 1.
inline TypeTree LegacySpriteTree()
{
    return StoredTree("Sprite", [](TypeTreeBuilder& b) {
        EngineString name;
        Rectf rect;
        Vector2f offset;
        Vector4f border;
        float pixelsToUnits = 100;
        uint32_t extrude = 0;
        bool polygon = false;
        LegacyRenderData rd;
        b.Transfer(name, "m_Name");
        b.Align();
        b.Transfer(rect, "m_Rect");
        b.Transfer(offset, "m_Offset");
        b.Transfer(border, "m_Border");
        b.Transfer(pixelsToUnits, "m_PixelsToUnits");
        b.Transfer(extrude, "m_Extrude");
        b.Transfer(polygon, "m_IsPolygon");
        b.Align();
        b.Transfer(rd, "m_RD");
        b.Align();
    });
}

// A billboard asset of version 1, with "rotated" after "imageTexCoords".
inline TypeTree LegacyBillboardTree()
{
    return StoredTree("BillboardAsset", [](TypeTreeBuilder& b) {
        b.SetVersion(1);
        EngineString name;
        float value = 0;
        dynamic_array<Vector4f> images(kMemTempAlloc);
        dynamic_array<bool> rotated(kMemTempAlloc);
        dynamic_array<Vector2f> corners(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        PPtr<Material> material;
        b.Transfer(name, "m_Name");
        b.Align();
        b.Transfer(value, "width");
        b.Transfer(value, "bottom");
        b.Transfer(value, "height");
        b.Transfer(images, "imageTexCoords");
        b.Transfer(rotated, "rotated");
        b.Transfer(corners, "vertices");
        b.Transfer(indices, "indices");
        b.Align();
        b.Transfer(material, "material");
    });
}
} // namespace legacy_sprite_layouts
