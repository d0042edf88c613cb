#pragma once

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Tests/Support/TextFixture.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

// Keeps what styles draw as text: "tex <id> x y w h border l r t b rgba", "text x y w h", "clip x y w h".
class RecordingStyleRenderer : public GUIStyleRenderer
{
public:
    std::map<int, Vector2f> textures;
    std::vector<std::string> calls;

    bool GetTextureSize(int id, Vector2f& size) override
    {
        const auto found = textures.find(id);
        if (found == textures.end())
            return false;
        size = found->second;
        return true;
    }
    void DrawTexture(const Rectf& r, int id, int left, int right, int top, int bottom, PackedColor32 c) override
    {
        calls.push_back("tex " + std::to_string(id) + " " + Rect(r) + " border " + std::to_string(left) + " " +
                        std::to_string(right) + " " + std::to_string(top) + " " + std::to_string(bottom) + " " +
                        std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " +
                        std::to_string(c.a));
    }
    void DrawText(const Rectf& r, CachedText& text, Font*) override
    {
        calls.push_back("text " + Rect(r));
        lastText = &text;
    }
    void SetClipRect(const Rectf& r) override { calls.push_back("clip " + Rect(r)); }

    // The calls of one kind ("tex", "text", "clip").
    std::vector<std::string> Only(const std::string& kind) const
    {
        std::vector<std::string> picked;
        for (const std::string& call : calls)
            if (call.rfind(kind + " ", 0) == 0)
                picked.push_back(call);
        return picked;
    }
    static std::string Rect(const Rectf& r)
    {
        return Num(r.x) + " " + Num(r.y) + " " + Num(r.width) + " " + Num(r.height);
    }
    static std::string Num(float v)
    {
        const float whole = std::round(v);
        if (std::fabs(v - whole) < 1e-4f)
            return std::to_string(int(whole));
        return std::to_string(v).substr(0, std::to_string(v).find('.') + 3);
    }
    CachedText* lastText = nullptr;
};

// The text module's cached-text calls, served by the cache itself.
class CacheTextModule : public TextRenderingInterface
{
public:
    CachedText* GetGenerator(const uint16_t* text, int length, Font* font, int anchor, int alignment, float wrapWidth,
                             float tabSize, float lineSpacing, bool richText, bool pixelCorrect, PackedColor32 color,
                             float pixelGridScale, int fontSize, int fontStyle) override
    {
        ++requests;
        CachedTextRequest request;
        request.text = text, request.length = length, request.font = font, request.anchor = anchor;
        request.alignment = alignment, request.wrapWidth = wrapWidth, request.tabSize = tabSize;
        request.lineSpacing = lineSpacing, request.richText = richText, request.pixelCorrect = pixelCorrect;
        request.color = color, request.pixelGridScale = pixelGridScale, request.fontSize = fontSize;
        request.fontStyle = fontStyle;
        lastWrapWidth = wrapWidth;
        return ::GetCachedText(request);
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
    int GetCharacterCountThatFits(Font&, const uint16_t*, int, float width, int, int) override
    {
        return int(width / 10.0f);
    }
    int requests = 0;
    float lastWrapWidth = -1.0f;
};

// A display state over a visible rectangle of 800 x 500, a style in the test font (every printable character 10
// wide, lines 16 high) and the recording renderer and cache-backed text module in place.
class GUIStyleTest : public TimedTextTest
{
protected:
    void SetUp() override
    {
        TimedTextTest::SetUp();
        font = MakeFont();
        style.m_Font.instanceID = font->GetInstanceID();
        m_PreviousModule = GetTextRenderingInterface();
        SetTextRenderingInterface(&module);
        SetGUIStyleRenderer(&renderer);
        state = std::make_unique<GUIDisplayState>(0, shared);
        state->clipStack.Begin(state->GetEvent());
        state->clipStack.Push(state->GetEvent(), Rectf(0.0f, 0.0f, 800.0f, 500.0f), Vector2f(0.0f, 0.0f),
                              Vector2f(0.0f, 0.0f), false);
    }
    void TearDown() override
    {
        state.reset();
        SetGUIStyleRenderer(nullptr);
        SetTextRenderingInterface(m_PreviousModule);
        TimedTextTest::TearDown();
    }
    static GUIContent Text(const std::u16string& text, int image = 0)
    {
        GUIContent content;
        content.text = text;
        content.image = image;
        return content;
    }

    RecordingStyleRenderer renderer;
    CacheTextModule module;
    GUISharedControlState shared;
    std::unique_ptr<GUIDisplayState> state;
    GUIStyle style;
    Font* font = nullptr;

private:
    TextRenderingInterface* m_PreviousModule = nullptr;
};
