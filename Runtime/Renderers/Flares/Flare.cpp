#include "Runtime/Renderers/Flares/Flare.h"

#include "Runtime/Lights/StoredFields.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"
#include "Runtime/Textures/Texture.h"

template <typename TransferFunction> void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", 0x800);
    transfer.Transfer(m_Position, "m_Position", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

Flare::Flare(int label, ObjectCreationMode mode) : NamedObject(label, mode), m_Elements(kMemRenderer)
{
}

void Flare::Reset()
{
    NamedObject::Reset();
    m_TextureLayout = 0;
    m_Elements.clear();
    m_Elements.push_back(FlareElement());
    m_UseFog = true;
}

Texture* Flare::GetTexture() const
{
    return PPtr<Texture>(m_FlareTextureID).Resolve();
}

template <typename TransferFunction> void Flare::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    StoredTextureReference texture{m_FlareTextureID};
    transfer.Transfer(texture, "m_FlareTexture", 0x800);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", 0x800);
    transfer.Transfer(m_Elements, "m_Elements", 0x800);
    transfer.Transfer(m_UseFog, "m_UseFog");
    transfer.Align();
    if (TransferWritesInto(transfer))
        m_FlareTextureID = texture.instanceID;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Flare)

void Flare::RegisterClass()
{
    RegisterDerivedClass<Flare, NamedObject>("Flare", false);
}

namespace {
struct FlareCell
{
    double umin, vmin, width, height;
};

FlareCell FlareLayoutCell(uint32_t index, int layout)
{
    const double i = index;
    if (layout == 0) {
        if (index == 0)
            return {0.0, 0.0, 1.0, 0.5};
        const uint32_t k = index - 1;
        return {0.5 * (k % 2), 0.5 + 0.25 * (k / 2), 0.5, 0.25};
    }
    if (layout == 1) {
        if (index == 0)
            return {0.0, 0.0, 1.0, 0.5};
        if (index <= 2)
            return {0.0, 0.5 + 0.25 * (i - 1.0), 0.5, 0.25};
        const uint32_t k = index - 3;
        return {0.5 + 0.25 * (k % 2), 0.5 + 0.125 * (k / 2), 0.25, 0.125};
    }
    // Stored data may hold any number: a layout below 2 has no grid and shows the whole texture, as layout 2 does.
    const uint32_t side = layout >= 2 ? static_cast<uint32_t>(layout) - 1u : 1u;
    const double cell = 1.0 / side;
    return {(index % side) * cell, (index / side) * cell, cell, cell};
}
} // namespace

FlareImageRect GetFlareImageRect(uint32_t index, float halfTexelU, float halfTexelV, int layout)
{
    const FlareCell cell = FlareLayoutCell(index, layout);
    const bool lowerExact = layout == 1 && index <= 2;
    FlareImageRect rect;
    rect.umin = static_cast<float>(cell.umin) + (lowerExact ? 0.0f : halfTexelU);
    rect.vmin = static_cast<float>(cell.vmin) + (lowerExact ? 0.0f : halfTexelV);
    rect.umax = static_cast<float>(cell.umin + cell.width) - halfTexelU;
    rect.vmax = static_cast<float>(cell.vmin + cell.height) - halfTexelV;
    return rect;
}
