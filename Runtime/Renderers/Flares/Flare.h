#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Texture;

// One image of a flare placed on the line from the source through the screen centre; 32 bytes when stored.
struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    // 0 at the source, 1 at the screen centre, 2 mirrored beyond it.
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// What a lens flare looks like (class ID 121): a texture of images in a fixed layout and the elements drawn
// from it.
class Flare : public NamedObject
{
public:
    static constexpr int kClassID = 121;

    Flare(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    Texture* GetTexture() const;

    int m_FlareTextureID = 0;
    int m_TextureLayout = 0;
    dynamic_array<FlareElement> m_Elements;
    bool m_UseFog = true;
};

// The rectangle of image `index` in a texture of `layout`, inset by the half texel (hu, hv): (umin, vmin, umax,
// vmax) with v upwards. Images 0 to 2 of layout 1 keep their lower corner uninset.
struct FlareImageRect
{
    float umin, vmin, umax, vmax;
};
FlareImageRect GetFlareImageRect(uint32_t index, float halfTexelU, float halfTexelV, int layout);
