#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class Font;
class Mesh;

// A string laid out as a world-space mesh that the game object's mesh renderer draws (class ID 102). The mesh is
// the component's own, rebuilt when a property changes or the object awakes, never per frame.
class TextMesh : public Component
{
public:
    static constexpr int kClassID = 102;
    static constexpr int kLayoutVersion = 3;

    TextMesh(int label, ObjectCreationMode mode) : Component(label, mode) {}
    ~TextMesh() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void Reset() override;

    // The owned mesh, made on first use.
    Mesh* GetMesh();
    // The stored font, or the built-in default when it does not resolve.
    Font* GetFont();
    void ApplyToMesh();
    // Gives the renderer the mesh and, for an empty first slot, the font's material.
    void SetupRenderer();
    // How often the mesh was rebuilt.
    int GetRebuildCount() const { return m_RebuildCount; }

    // Each setter stores and rebuilds only when the value differs.
    void SetText(std::string_view text);
    const EngineString& GetText() const { return m_Text; }
    void SetFont(Font* font);
    int GetFontID() const { return m_Font.GetInstanceID(); }
    void SetFontSize(int size) { SetIfChanged(m_FontSize, size); }
    int GetFontSize() const { return m_FontSize; }
    void SetFontStyle(int style) { SetIfChanged(m_FontStyle, style); }
    int GetFontStyle() const { return m_FontStyle; }
    void SetOffsetZ(float offset) { SetIfChanged(m_OffsetZ, offset); }
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetAlignment(int alignment) { SetIfChanged(m_Alignment, int16_t(alignment)); }
    int GetAlignment() const { return m_Alignment; }
    void SetAnchor(int anchor) { SetIfChanged(m_Anchor, int16_t(anchor)); }
    int GetAnchor() const { return m_Anchor; }
    void SetCharacterSize(float size) { SetIfChanged(m_CharacterSize, size); }
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetLineSpacing(float spacing) { SetIfChanged(m_LineSpacing, spacing); }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetTabSize(float size) { SetIfChanged(m_TabSize, size); }
    float GetTabSize() const { return m_TabSize; }
    void SetRichText(bool rich) { SetIfChanged(m_RichText, rich); }
    bool GetRichText() const { return m_RichText; }
    void SetColor(PackedColor32 color);
    PackedColor32 GetColor() const { return m_Color; }

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // Floats compare by bits, so a NaN stored once is not rebuilt on every set.
    template <typename T> void SetIfChanged(T& field, T value);

    EngineString m_Text;
    float m_OffsetZ = 0.0f;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    int16_t m_Anchor = 0;
    int16_t m_Alignment = 0;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_RichText = true;
    PPtr<Font> m_Font;
    PackedColor32 m_Color{255, 255, 255, 255};

    void DestroyOwnedMesh();

    Mesh* m_Mesh = nullptr;
    int m_MeshID = 0;
    int m_RebuildCount = 0;
    std::vector<uint16_t> m_UTF16;
};

template <typename T> void TextMesh::SetIfChanged(T& field, T value)
{
    if (std::memcmp(&field, &value, sizeof(T)) == 0)
        return;
    field = value;
    ApplyToMesh();
}

template <typename TransferFunction> void TextMesh::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}
