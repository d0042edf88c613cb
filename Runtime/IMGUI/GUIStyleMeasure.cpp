#include "Runtime/Foundation/Math/FloatRounding.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>

namespace {
bool IsFiniteSize(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

Vector2f MeasuredTextSize(const CachedText* text)
{
    return text ? Vector2f(text->GetTextRect().width, text->GetTextRect().height) : Vector2f(0.0f, 0.0f);
}

// A zero-height or non-finite image counts as none.
Vector2f ContentImageSize(const GUIContent& content)
{
    Vector2f size(0.0f, 0.0f);
    if (content.image == 0 || !GetGUIStyleRenderer().GetTextureSize(content.image, size) || !(size.y > 0.0f) ||
        !(size.x > 0.0f) || !IsFiniteSize(size))
        return Vector2f(0.0f, 0.0f);
    return size;
}

void FitHeight(Vector2f& image, float height)
{
    image.x = image.x * height / image.y;
    image.y = height;
}

void FitWidth(Vector2f& image, float width)
{
    image.y = image.y * width / image.x;
    image.x = width;
}
} // namespace

// The colour measured text is cached under: the normal state's text colour through the GUI's colours.
static ColorRGBAf MeasuringColor(const GUIStyle& style, const GUIDisplayState& state)
{
    ColorRGBAf color = MultiplyColors(MultiplyColors(style.m_Normal.m_TextColor, state.color), state.contentColor);
    if (!state.enabled)
        color.a *= 0.5f;
    return color;
}

float GUIStyle::GetLineHeight() const
{
    Font* font = GetFont();
    if (!font)
        return 0.0f;
    if (m_FontSize != 0 && font->GetFontSize() != 0)
        return font->GetLineSpacing() * float(std::min(m_FontSize, 500)) / float(font->GetFontSize());
    return font->GetLineSpacing();
}

Vector2f GUIStyle::CalcSize(const GUIDisplayState& state, const GUIContent& content)
{
    return CalcSizeWithConstraints(state, content, Vector2f(0.0f, 0.0f));
}

Vector2f GUIStyle::CalcSizeWithConstraints(const GUIDisplayState& state, const GUIContent& content,
                                           const Vector2f& constraints)
{
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0.0f, 0.0f);
    if (!content.text.empty() && m_ImagePosition != 2)
        text = MeasuredTextSize(GetCachedText(state, Rectf(), content, MeasuringColor(*this, state)));
    Vector2f image = m_ImagePosition != 3 ? ContentImageSize(content) : Vector2f(0.0f, 0.0f);
    const float maxW = constraints.x, maxH = constraints.y;
    const float tw = text.x, th = text.y;
    Vector2f size(0.0f, 0.0f);
    switch (m_ImagePosition) {
    case 0:
        if (image.x > 0.0f) {
            if (maxH > 0.0f && image.y > maxH && maxW > 0.0f && tw + image.x > maxW) {
                if (maxW / image.x > maxH / image.y)
                    FitHeight(image, maxH);
                else
                    FitWidth(image, maxW - tw);
            } else if (maxH > 0.0f && image.y > maxH) {
                FitHeight(image, maxH);
            } else if (maxW > 0.0f && tw + image.x > maxW) {
                FitWidth(image, maxW - tw);
            }
        }
        size = Vector2f(tw + image.x, std::max(image.y, th));
        break;
    case 1:
        if (image.y > 0.0f) {
            if (maxH > 0.0f && th + image.y > maxH && maxW > 0.0f && image.x > maxW) {
                if (maxW / image.x > maxH / image.y)
                    FitHeight(image, maxH - th);
                else
                    FitWidth(image, maxW);
            } else if (maxH > 0.0f && th + image.y > maxH) {
                FitHeight(image, maxH - th);
            } else if (maxW > 0.0f && image.x > maxW) {
                FitWidth(image, maxW);
            }
        }
        size = Vector2f(std::max(tw, image.x), th + image.y);
        break;
    case 2:
        size = image;
        break;
    case 3:
        size = text;
        break;
    default:
        break;
    }
    if (content.text.empty() && content.image == 0 && m_ImagePosition != 2)
        size.y = GetLineHeight();
    const Vector2f result(m_FixedWidth != 0.0f ? m_FixedWidth : float(m_Padding.m_Left + m_Padding.m_Right) + size.x,
                          m_FixedHeight != 0.0f ? m_FixedHeight : float(m_Padding.m_Top + m_Padding.m_Bottom) + size.y);
    return IsFiniteSize(result) ? result : Vector2f(0.0f, 0.0f);
}

float GUIStyle::CalcHeight(const GUIDisplayState& state, const GUIContent& content, float width)
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    const float ih = ContentImageSize(content).y;
    const float th = std::isfinite(width) ? MeasuredTextSize(GetCachedText(state, Rectf(0.0f, 0.0f, width, 1000.0f),
                                                                           content, MeasuringColor(*this, state)))
                                                .y
                                          : 0.0f;
    float height = 0.0f;
    switch (m_ImagePosition) {
    case 0:
        height = std::max(ih, th);
        break;
    case 1:
        height = ih + th;
        break;
    case 2:
        height = ih;
        break;
    case 3:
        height = th;
        break;
    default:
        break;
    }
    return float(m_Padding.m_Top + m_Padding.m_Bottom) + height;
}

void GUIStyle::CalcMinMaxWidth(const GUIDisplayState& state, const GUIContent& content, float& minWidth,
                               float& maxWidth)
{
    if (m_FixedWidth != 0.0f) {
        minWidth = maxWidth = m_FixedWidth;
        return;
    }
    TextRenderingInterface* module = GetTextRenderingInterface();
    if (!module)
        return;
    Font* font = GetFont();
    CachedText* text =
        font ? module->GetGenerator(reinterpret_cast<const uint16_t*>(content.text.data()), int(content.text.size()),
                                    font, m_Alignment, 3, 0.0f, 16.0f, 1.0f, m_RichText, true,
                                    PackedColor32(255, 255, 255, 255), state.pixelsPerPoint, m_FontSize, m_FontStyle)
             : nullptr;
    const float w = MeasuredTextSize(text).x;
    maxWidth = w;
    minWidth = m_WordWrap ? std::min(w, 32.0f) : w;
    const float iw = ContentImageSize(content).x;
    if (iw > 0.0f) {
        switch (m_ImagePosition) {
        case 0:
            minWidth += iw;
            maxWidth += iw;
            break;
        case 1:
            minWidth = std::max(minWidth, iw);
            maxWidth = std::max(maxWidth, iw);
            break;
        case 2:
            minWidth = maxWidth = iw;
            break;
        default:
            break;
        }
    }
    const float padding = float(m_Padding.m_Left + m_Padding.m_Right);
    minWidth += padding;
    maxWidth += padding;
}

Vector2f GUIStyle::GetCursorPixelPosition(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                          int index)
{
    TextRenderingInterface* module = GetTextRenderingInterface();
    CachedText* text = module ? GetCachedText(state, rect, content, MeasuringColor(*this, state)) : nullptr;
    if (!text)
        return Vector2f(0.0f, 0.0f);
    const Vector2f position = module->GetCursorPosition(*text, RemoveRectOffset(rect, m_Padding), index);
    return Vector2f(position.x + m_ContentOffset.x + m_ClipOffset.x, position.y + m_ContentOffset.y + m_ClipOffset.y);
}

int GUIStyle::GetCursorStringIndex(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                   const Vector2f& point)
{
    TextRenderingInterface* module = GetTextRenderingInterface();
    CachedText* text = module ? GetCachedText(state, rect, content, MeasuringColor(*this, state)) : nullptr;
    if (!text)
        return 0;
    const Vector2f local(point.x - (m_ContentOffset.x + m_ClipOffset.x),
                         point.y - (m_ContentOffset.y + m_ClipOffset.y));
    return module->GetCursorIndex(*text, RemoveRectOffset(rect, m_Padding), local);
}

int GUIStyle::GetNumCharactersThatFitWithinWidth(const std::u16string& text, float width) const
{
    TextRenderingInterface* module = GetTextRenderingInterface();
    Font* font = module ? GetFont() : nullptr;
    if (!font)
        return 0;
    return module->GetCharacterCountThatFits(*font, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()),
                                             width - float(m_Padding.m_Left + m_Padding.m_Right), m_FontSize,
                                             m_FontStyle);
}

void GUIStyle::DrawCursor(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int index,
                          const ColorRGBAf& color)
{
    if (!state.enabled)
        return;
    const Vector2f p = GetCursorPixelPosition(state, rect, content, index);
    GetGUIStyleRenderer().DrawTexture(Rectf(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y, 1.0f, GetLineHeight()), 0, 0, 0,
                                      0, 0, GUIColorToBytes(MultiplyColors(state.color, color)));
}

namespace {
// The content rectangle selections and underlines are cut to, with the clip set up for it.
struct SelectionFrame
{
    Rectf q;
    bool clips = false;
};

SelectionFrame BeginSelectionFrame(const GUIStyle& style, GUIDisplayState& state, const Rectf& drawRect)
{
    GUIStyleRenderer& renderer = GetGUIStyleRenderer();
    const Rectf visible = state.clipStack.GetVisibleRect();
    renderer.SetClipRect(visible);
    SelectionFrame frame;
    frame.q = RemoveRectOffset(drawRect, style.m_Padding);
    frame.clips = style.m_TextClipping != 0;
    if (frame.clips) {
        const float left = std::max(frame.q.x, visible.x), top = std::max(frame.q.y, visible.y);
        const float right = std::min(frame.q.x + frame.q.width, visible.x + visible.width);
        const float bottom = std::min(frame.q.y + frame.q.height, visible.y + visible.height);
        frame.q = Rectf(left + style.m_ContentOffset.x + style.m_ClipOffset.x,
                        top + style.m_ContentOffset.y + style.m_ClipOffset.y, std::max(right - left, 0.0f),
                        std::max(bottom - top, 0.0f));
        renderer.SetClipRect(frame.q);
    }
    return frame;
}

void EndSelectionFrame(const SelectionFrame& frame, GUIDisplayState& state)
{
    if (frame.clips)
        GetGUIStyleRenderer().SetClipRect(state.clipStack.GetVisibleRect());
}
} // namespace

void GUIStyle::DrawWithTextSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool hover,
                                     bool active, bool on, bool focus, bool composition, int first, int last,
                                     const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    const float w = m_FixedWidth != 0.0f ? m_FixedWidth : rect.width;
    const float h = m_FixedHeight != 0.0f ? m_FixedHeight : rect.height;
    const Rectf drawRect(RoundHalfUpToFloat(rect.x), RoundHalfUpToFloat(rect.y), RoundHalfUpToFloat(w),
                         RoundHalfUpToFloat(h));
    if (!std::isfinite(drawRect.x) || !std::isfinite(drawRect.y) || !std::isfinite(drawRect.width) ||
        !std::isfinite(drawRect.height))
        return;
    const GUIStyleState& drawn = GetState(state, hover, active, on, focus);
    DrawBackground(state, drawRect, drawn);
    GUIStyleRenderer& renderer = GetGUIStyleRenderer();
    const Vector2f clip = m_ClipOffset;
    auto position = [&](int index) {
        const Vector2f p = GetCursorPixelPosition(state, drawRect, content, index);
        return Vector2f(p.x - clip.x, p.y - clip.y);
    };
    if (focus && state.enabled && HasFiniteOffsets(*this)) {
        const float lineHeight = GetLineHeight();
        if (composition) {
            const SelectionFrame frame = BeginSelectionFrame(*this, state, drawRect);
            const PackedColor32 color =
                GUIColorToBytes(MultiplyColors(MultiplyColors(drawn.m_TextColor, state.color), state.contentColor));
            const Vector2f p = position(std::min(first, last)), q = position(std::max(first, last));
            const float t = std::max(lineHeight * 0.03f, 1.0f), v = lineHeight * 0.95f - t;
            float x = p.x, y = p.y;
            // Bounded by the line count a finite layout can have.
            for (int lines = 0; q.y - 0.01f > y && lines < 65536 && lineHeight > 0.0f; ++lines) {
                renderer.DrawTexture(Rectf(x, y + v, frame.q.x + frame.q.width - x + 1.0f, t), 0, 0, 0, 0, 0, color);
                y += std::ceil(lineHeight);
                x = frame.q.x;
            }
            renderer.DrawTexture(Rectf(x, y + v, q.x - x + 1.0f, t), 0, 0, 0, 0, 0, color);
            EndSelectionFrame(frame, state);
            first = last;
        }
        const SelectionFrame frame = BeginSelectionFrame(*this, state, drawRect);
        const Rectf& q = frame.q;
        if (first == last) {
            const PackedColor32 color = GUIColorToBytes(MultiplyColors(state.color, cursorColor));
            Vector2f p = position(first);
            if (first == int(content.text.size()) && p.x >= rect.x + rect.width)
                p.x -= 1.0f;
            renderer.DrawTexture(Rectf(p.x, p.y, 1.0f, lineHeight), 0, 0, 0, 0, 0, color);
        } else {
            const PackedColor32 color = GUIColorToBytes(MultiplyColors(state.color, selectionColor));
            const Vector2f p = position(std::min(first, last)), e = position(std::max(first, last));
            if (p.y != e.y) {
                renderer.DrawTexture(Rectf(p.x, p.y, q.x + q.width - p.x, lineHeight), 0, 0, 0, 0, 0, color);
                renderer.DrawTexture(Rectf(q.x, p.y + lineHeight, q.width, e.y - p.y - lineHeight), 0, 0, 0, 0, 0,
                                     color);
                if (e.x != q.x)
                    renderer.DrawTexture(Rectf(q.x, e.y, e.x - q.x + 1.0f, lineHeight), 0, 0, 0, 0, 0, color);
            } else {
                renderer.DrawTexture(Rectf(p.x, p.y, e.x - p.x + 1.0f, lineHeight), 0, 0, 0, 0, 0, color);
            }
        }
        EndSelectionFrame(frame, state);
    }
    DrawContent(state, drawRect, content, drawn);
}
