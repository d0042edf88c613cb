#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstdint>
#include <utility>
#include <vector>

class CachedText;
class Font;
class Material;

// A string on screen at its transform's viewport position (class ID 132), drawn and hit by the camera's GUI
// layer from the cached text meshes: pixel-correct at the font's size, or scaled by the font's pixel scale and
// the transform's scale.
class GUIText : public GUIElement
{
public:
    static constexpr int kClassID = 132;
    static constexpr int kLayoutVersion = 3;

    GUIText(int label, ObjectCreationMode mode) : GUIElement(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // (font, material), both null when neither the stored ones nor the built-in default serve.
    std::pair<Font*, Material*> GetFontAndMaterial();
    Material* GetMaterial() { return GetFontAndMaterial().second; }
    // The stored font, or the built-in default when it does not resolve.
    Font* GetFont();

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    EngineString m_Text;
    int16_t m_Anchor = 0;
    int16_t m_Alignment = 0;
    Vector2f m_PixelOffset = Vector2f(0.0f, 0.0f);
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    PackedColor32 m_Color{255, 255, 255, 255};
    bool m_PixelCorrect = true;
    bool m_RichText = true;

private:
    // The cached text of the current settings with its offset o, or null when there is nothing to draw.
    CachedText* PrepareText(Font*& font, Material*& material, Vector2f& offset);

    EngineString m_ConvertedText;
    std::vector<uint16_t> m_UTF16;
    // The stored font and material as last resolved, by the IDs they came from, kept while the instance-ID map
    // has not changed (no object left it): drawn every frame, a text resolves them again only on a change.
    struct ResolvedLook
    {
        Font* font = nullptr;
        Material* material = nullptr;
        int fontID = 0;
        int materialID = 0;
        int defaultMaterialID = 0;
        uint64_t mapChanges = 0;
    };
    ResolvedLook m_Resolved;
};

template <typename TransferFunction> void GUIText::Transfer(TransferFunction& transfer)
{
    GUIElement::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Text, "m_Text", 0x800);
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    transfer.Transfer(m_Alignment, "m_Alignment", 0x800);
    transfer.Align();
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
}
