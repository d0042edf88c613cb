#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Font;
class Mesh;

// The settings a laid-out text is cached under, as callers give them.
struct CachedTextRequest
{
    const uint16_t* text = nullptr;
    int length = 0;
    Font* font = nullptr; // null: the built-in "Arial.ttf"
    int anchor = 0;       // 0-8; 9 matches any anchor
    int alignment = 0;    // 0 left, 1 centre, 2 right, 3 the anchor's column
    float wrapWidth = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    bool richText = false;
    bool pixelCorrect = false;
    PackedColor32 color{255, 255, 255, 255};
    float pixelGridScale = 1.0f;
    int fontSize = 0;
    int fontStyle = 0;
};

// One text laid out once with one set of settings: its mesh (one sub-mesh per material), its rectangle and the
// cursor position of every character plus the end. Owned by the cache; callers keep it for the current frame only.
class CachedText
{
public:
    CachedText();
    ~CachedText();
    CachedText(const CachedText&) = delete;
    CachedText& operator=(const CachedText&) = delete;

    // Null once the mesh is gone (the engine's end destroys every object before the text module's end).
    Mesh* GetMesh() const;
    const Rectf& GetTextRect() const { return m_TextRect; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int GetAnchor() const { return m_Anchor; }
    int GetAlignment() const { return m_Alignment; }
    int GetFontSize() const { return m_FontSize; }
    int GetFontStyle() const { return m_FontStyle; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    uint32_t GetTextLength() const { return uint32_t(m_Text.size()); }

    // Where the text's origin goes inside the rectangle, by the anchor.
    Vector2f GetTextOffset(const Rectf& rect) const;
    // The cursor before character index (clamped to the text) placed in the rectangle.
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    // The character under the point, by bisection over the cursor positions.
    int GetCursorIndex(const Rectf& rect, const Vector2f& point) const;

private:
    friend class CachedTextCache;
    bool Matches(const CachedTextRequest& request, int fontID, bool anyAnchor) const;
    void Build(Font& font);
    void FillMesh(const struct UIVertex* vertices, int vertexCount, const class TextMeshGenerator& generator);
    float LineHeight() const;

    Mesh* m_Mesh = nullptr;
    int32_t m_MeshID = 0;
    PPtr<Font> m_Font;
    Rectf m_TextRect;
    int32_t m_Anchor = 0;
    bool m_PixelCorrect = false;
    float m_WrapWidth = 0.0f;
    int32_t m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = false;
    int32_t m_FontSize = 0;
    float m_PixelGridScale = 1.0f;
    int32_t m_FontStyle = 0;
    PackedColor32 m_Color;
    dynamic_array<uint16_t> m_Text;
    dynamic_array<Vector2f> m_CursorPositions;
    int32_t m_LastUsedFrame = 0;
};

// The process-wide cache (main thread only): lookup or build. Null when no font is given and the built-in one is
// missing; callers then skip the text.
CachedText* GetCachedText(const CachedTextRequest& request);
// Deletes every entry (scene loads, font texture rebuilds, the module's clean-up).
void FlushCachedTexts();
// Deletes the entries not requested during the last five rendered frames.
void ExpireCachedTexts();
size_t GetCachedTextCount();
// The text module's set-up and clean-up: the frame slot, the scene-load flush and the remembered default font.
void InitializeCachedTexts();
void CleanupCachedTexts();
