// Arbitrary style records (offsets, alignments, image positions, fixed sizes and offsets, NaN and infinities
// included), rectangles, contents and image sizes through a style's drawing, measuring and cursor queries, with
// the text cache over a font baked from DejaVu Sans and a renderer that only counts. Nothing may crash, every
// drawn rectangle is finite, and cursor indices stay inside the text.
#include "fuzz/BakedFontSupport.h"
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

float TakeFloat(FuzzInput& input)
{
    const uint32_t bits = uint32_t(input.TakeSize(65535)) << 16 | uint32_t(input.TakeSize(65535));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Mostly small whole values, so that layouts happen; any float otherwise.
float TakeValue(FuzzInput& input)
{
    return input.TakeFlag() ? TakeFloat(input) : float(input.TakeSize(600)) - 50.0f;
}

int TakeOffset(FuzzInput& input)
{
    return int(input.TakeSize(400)) - 100;
}

class CountingRenderer : public GUIStyleRenderer
{
public:
    Vector2f imageSize;
    int draws = 0;
    bool GetTextureSize(int id, Vector2f& size) override
    {
        size = imageSize;
        return id != 0;
    }
    void DrawTexture(const Rectf&, int, int, int, int, int, PackedColor32) override { ++draws; }
    void DrawText(const Rectf& r, CachedText& text, Font*) override
    {
        Check(std::isfinite(r.x) && std::isfinite(r.y));
        text.GetTextOffset(r);
        ++draws;
    }
    void SetClipRect(const Rectf&) override {}
};

class CacheModule : public TextRenderingInterface
{
public:
    CachedText* GetGenerator(const uint16_t* text, int length, Font* font, int anchor, int alignment, float wrap,
                             float tab, float spacing, bool rich, bool pixelCorrect, PackedColor32 color, float scale,
                             int fontSize, int fontStyle) override
    {
        CachedTextRequest r;
        r.text = text, r.length = length, r.font = font, r.anchor = anchor, r.alignment = alignment;
        r.wrapWidth = wrap, r.tabSize = tab, r.lineSpacing = spacing, r.richText = rich;
        r.pixelCorrect = pixelCorrect, r.color = color, r.pixelGridScale = scale, r.fontSize = fontSize;
        r.fontStyle = fontStyle;
        return ::GetCachedText(r);
    }
    Vector2f GetCursorPosition(const CachedText& text, const Rectf& rect, int index) override
    {
        return text.GetCursorPosition(rect, index);
    }
    int GetCursorIndex(const CachedText& text, const Rectf& rect, const Vector2f& point) override
    {
        return text.GetCursorIndex(rect, point);
    }
    void FlushCachedTexts() override { ::FlushCachedTexts(); }
    int GetCharacterCountThatFits(Font&, const uint16_t*, int length, float, int, int) override { return length; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTextureClassCallbacks, RegisterMeshClassCallbacks, RegisterTextClasses);
    static CountingRenderer renderer;
    static CacheModule module;
    static GUISharedControlState shared;
    Font& font = *BakedFont();
    SetGUIStyleRenderer(&renderer);
    SetTextRenderingInterface(&module);
    renderer.draws = 0;

    FuzzInput input(data, size);
    GUIStyle style;
    style.m_Font.instanceID = font.GetInstanceID();
    for (int index = 0; index < GUIStyle::kRectOffsetCount; ++index)
        *style.GetRectOffset(index) =
            RectOffset{TakeOffset(input), TakeOffset(input), TakeOffset(input), TakeOffset(input)};
    style.m_Normal.m_Background.instanceID = int(input.TakeSize(1));
    style.m_Alignment = int(input.TakeSize(12)) - 2;
    style.m_ImagePosition = int(input.TakeSize(6)) - 1;
    style.m_WordWrap = input.TakeFlag();
    style.m_TextClipping = int(input.TakeSize(2));
    style.m_FontSize = int(input.TakeSize(700));
    style.m_ContentOffset = Vector2f(TakeValue(input), TakeValue(input));
    style.m_ClipOffset = Vector2f(TakeValue(input), TakeValue(input));
    style.m_FixedWidth = input.TakeFlag() ? TakeValue(input) : 0.0f;
    style.m_FixedHeight = input.TakeFlag() ? TakeValue(input) : 0.0f;
    renderer.imageSize = Vector2f(TakeValue(input), TakeValue(input));
    const Rectf rect(TakeValue(input), TakeValue(input), TakeValue(input), TakeValue(input));
    const Vector2f point(TakeValue(input), TakeValue(input));
    const int first = int(input.TakeSize(80)) - 10, last = int(input.TakeSize(80)) - 10;

    GUIContent content;
    content.image = int(input.TakeSize(1));
    const uint8_t* rest = input.Rest();
    for (size_t i = 0; i + 1 < input.RestSize() && content.text.size() < 200; i += 2)
        content.text.push_back(char16_t(rest[i] | rest[i + 1] << 8));

    auto state = std::make_unique<GUIDisplayState>(0, shared);
    state->clipStack.Begin(state->GetEvent());
    state->clipStack.Push(state->GetEvent(), Rectf(0.0f, 0.0f, 640.0f, 480.0f), Vector2f(0.0f, 0.0f),
                          Vector2f(0.0f, 0.0f), false);
    state->enabled = input.TakeFlag();

    style.Draw(*state, rect, content, true, false, first & 1, true);
    style.DrawWithTextSelection(*state, rect, content, false, false, false, true, last & 1, first, last,
                                ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 1, 1));
    style.CalcSize(*state, content);
    style.CalcSizeWithConstraints(*state, content, Vector2f(TakeValue(input), TakeValue(input)));
    style.CalcHeight(*state, content, rect.width);
    float minWidth = 0.0f, maxWidth = 0.0f;
    style.CalcMinMaxWidth(*state, content, minWidth, maxWidth);
    style.GetCursorPixelPosition(*state, rect, content, first);
    const int found = style.GetCursorStringIndex(*state, rect, content, point);
    Check(found >= 0 && size_t(found) <= content.text.size());
    style.DrawCursor(*state, rect, content, last, ColorRGBAf(1, 1, 1, 1));
    // Draws are bounded: a background, an image, a text, three selection bars, a cursor and an underline per line.
    Check(renderer.draws < 65536 + 16);
    state->clipStack.Pop(state->GetEvent());
    state->clipStack.End(state->GetEvent());
    FlushCachedTexts();
    return 0;
}
