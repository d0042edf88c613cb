#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/IMGUI/Style/RectOffset.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <string>

class CachedText;
class Font;
class GUIDisplayState;
struct GUIContent;
struct Rectf;

// A reference to an engine object as the style keeps it: the instance ID alone (0 for none), stored as a
// "PPtr<Name>" of the class the name gives. ChildFlags: the meta flags of the reference's two stored fields in a
// type tree.
template <const char* TypeName, uint32_t ChildFlags = 0> struct GUIObjectReference
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return TypeName; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        int id = instanceID;
        if constexpr (ChildFlags != 0 && requires { transfer.TransferPPtr(id, ChildFlags); })
            transfer.TransferPPtr(id, ChildFlags);
        else
            transfer.TransferPPtr(id);
        instanceID = id;
    }
    bool operator==(const GUIObjectReference& other) const = default;
};

inline constexpr char kTexture2DReferenceType[] = "PPtr<Texture2D>";
inline constexpr char kFontReferenceType[] = "PPtr<Font>";
// A state's background stores its reference's fields with meta flag 1.
using GUITextureReference = GUIObjectReference<kTexture2DReferenceType, 1>;
using GUIFontReference = GUIObjectReference<kFontReferenceType>;

// One interaction state of a style: its background and text colour.
struct GUIStyleState
{
    GUITextureReference m_Background;
    ColorRGBAf m_TextColor{0.0f, 0.0f, 0.0f, 1.0f};

    static const char* GetTypeString() { return "GUIStyleState"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Background, "m_Background");
        transfer.Transfer(m_TextColor, "m_TextColor");
    }
};

// How a GUI element looks. Members lie in record order; the stored order differs (font size and style follow
// the font). The clip offset scrolls a text field's text and is copied but never stored.
class GUIStyle
{
public:
    static constexpr int kStateCount = 8;
    static constexpr int kRectOffsetCount = 4;

    EngineString m_Name;
    GUIStyleState m_Normal, m_Hover, m_Active, m_Focused, m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    GUIFontReference m_Font;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset{0.0f, 0.0f};
    Vector2f m_ClipOffset{0.0f, 0.0f};
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    // State 0..7 in record order (normal, hover, active, focused, then the four "on" states); null outside.
    GUIStyleState* GetStyleState(int index);
    // 0 border, 1 margin, 2 padding, 3 overflow; null outside.
    RectOffset* GetRectOffset(int index);

    // Drawing and measuring, defined by the GUI module (Runtime/IMGUI/GUIStyleDraw.cpp, GUIStyleMeasure.cpp).
    GUIStyleState& GetState(const GUIDisplayState& state, bool hover, bool active, bool on, bool focus);
    void Draw(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
              bool focus);
    void DrawWithControlID(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int controlID,
                           bool on);
    void DrawBackground(GUIDisplayState& state, const Rectf& rect, const GUIStyleState& styleState);
    void DrawContent(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                     const GUIStyleState& styleState);
    CachedText* GetCachedText(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                              const ColorRGBAf& color);
    void DrawText(const Rectf& textRect, CachedText& text);
    Font* GetFont() const;

    float GetLineHeight() const;
    Vector2f CalcSize(const GUIDisplayState& state, const GUIContent& content);
    Vector2f CalcSizeWithConstraints(const GUIDisplayState& state, const GUIContent& content,
                                     const Vector2f& constraints);
    float CalcHeight(const GUIDisplayState& state, const GUIContent& content, float width);
    void CalcMinMaxWidth(const GUIDisplayState& state, const GUIContent& content, float& minWidth, float& maxWidth);
    Vector2f GetCursorPixelPosition(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                    int index);
    int GetCursorStringIndex(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                             const Vector2f& point);
    int GetNumCharactersThatFitWithinWidth(const std::u16string& text, float width) const;
    void DrawCursor(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int index,
                    const ColorRGBAf& color);
    void DrawWithTextSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool hover,
                               bool active, bool on, bool focus, bool composition, int first, int last,
                               const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);

    static const char* GetTypeString() { return "GUIStyle"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    // Hands the eight backgrounds, then the font, to the visitor's reference transfer; it may replace them.
    template <typename Visitor> void VisitReferences(Visitor& visitor);
};

template <typename TransferFunction> void GUIStyle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    static const char* const kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                         "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    for (int index = 0; index < kStateCount; ++index)
        transfer.Transfer(*GetStyleState(index), kStateNames[index]);
    static const char* const kOffsetNames[kRectOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
    for (int index = 0; index < kRectOffsetCount; ++index)
        transfer.Transfer(*GetRectOffset(index), kOffsetNames[index]);
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}

template <typename Visitor> void GUIStyle::VisitReferences(Visitor& visitor)
{
    for (int index = 0; index < kStateCount; ++index) {
        int id = GetStyleState(index)->m_Background.instanceID;
        visitor.TransferPPtr(id);
        GetStyleState(index)->m_Background.instanceID = id;
    }
    int font = m_Font.instanceID;
    visitor.TransferPPtr(font);
    m_Font.instanceID = font;
}
