#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Text/TextRecords.h"

#include <cstdint>

class Font;

struct TextGenerationSettings
{
    const uint16_t* text = nullptr;
    int length = 0;
    Font* font = nullptr;
    PackedColor32 color{255, 255, 255, 255};
    int fontSize = 0;
    float scaleFactor = 1.0f;
    Vector2f extents;
    bool richText = false;
    int fontStyle = 0;
    float lineSpacing = 1.0f;
    int alignment = 0;
    int tabSize = 4;
    bool pixelCorrect = false;
    float pixelGridScale = 1.0f;
    float sizeRatio = 1.0f;
    bool deviceColorOrder = false;
    bool generateOutsideExtents = false;
    bool alignByGlyphBounds = false;
};

// Lays one text out once: a quad of four vertices per 16-bit character (written into the caller's buffer, which
// holds at least 4 per character plus 4), index lists for up to eight materials, the cursor and advance of every
// character and one record per line. Layout coordinates have y downward with the first line's top at 0.
class TextMeshGenerator
{
public:
    static constexpr int kMaxMaterials = 8;
    static constexpr int kMaxCharacters = 16382;

    TextMeshGenerator(const TextGenerationSettings& settings, dynamic_array<UIVertex>& vertices);

    // Parses tags, sizes the arrays; false when one base line does not fit the extents' height.
    bool Prepare();
    // Walks the characters; false when the text did not fit (see the cut rules in the source).
    bool Generate();
    Rectf GetTextRect() const;
    // Between Prepare and Generate: material 0's triangles go to the caller's buffer of `capacity` indices, which
    // must outlive every read of the list; a list that outgrows it moves to a block of its own.
    void LendIndexScratch(uint16_t* buffer, size_t capacity);

    int GetVertexCount() const { return m_WritePosition; }
    int GetCharacterCount() const { return m_Count; }
    int GetSubMeshCount() const { return m_SubMeshCount; }
    const dynamic_array<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_Cursors; }
    const dynamic_array<float>& GetAdvances() const { return m_Advances; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    const dynamic_array<TextFormatTag>& GetTags() const { return m_Tags; }
    float GetCurrentLineHeight() const { return m_LineHeight; }

private:
    struct FormatState
    {
        int style = 0;
        PackedColor32 color;
        int size = 0;
        int material = 0;
        float quadX = 0.0f, quadY = 0.0f, quadWidth = 1.0f, quadHeight = 1.0f;
        // The line height for size, kept with the state: every character asks for it.
        float lineHeight = 0.0f;
    };

    // Snaps to the pixel grid when pixel-correct: floor(v x grid + 0.5) / grid. Every corner and advance is
    // rounded, so the unit grid takes no division and no library call.
    float Round(float value) const
    {
        if (!m_Settings.pixelCorrect)
            return value;
        if (m_Settings.pixelGridScale == 1.0f)
            return Floor(value + 0.5f);
        return Floor(value * m_Settings.pixelGridScale + 0.5f) / m_Settings.pixelGridScale;
    }
    // Floats from 2^23 up (and infinities and NaN) are whole already.
    static float Floor(float value)
    {
        if (!(value < 8388608.0f && value > -8388608.0f))
            return value;
        const float truncated = float(int(value));
        return truncated > value ? truncated - 1.0f : truncated;
    }
    // A glyph's quad at one size and style: the rounded advance, the rounded corner offsets from the cursor and the
    // texture corners in vertex order.
    struct GlyphQuad
    {
        float advance = 0.0f;
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        float uvs[8] = {};
    };
    // A character's quad until its line is final: its corners and the glyph quad giving its texture corners.
    // Wrapping and alignment move these, then each finished line is written out as vertices once.
    struct PlacedQuad
    {
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        uint32_t texture = kNoTexture;
        PackedColor32 color;
    };
    static constexpr unsigned kCachedGlyphs = 128;
    static constexpr uint32_t kNoTexture = 0;

    void LookUpGlyph(uint16_t character, const FormatState& state, GlyphQuad& quad);
    // The index of the glyph's quad in m_GlyphQuads. The first 128 characters are looked up once for the size and
    // style last asked, as long as asking does not report a refused override (every such glyph reports).
    uint32_t GlyphFor(uint16_t character, const FormatState& state);
    // Writes the vertices of the placed quads up to end.
    void Emit(int end);
    bool Walk();
    float LineHeightFor(int size) const;
    void ParseTags();
    bool ReadTag(int start, int& end);
    void ReadQuadAttributes(int position, TextFormatTag& tag, int& end);
    bool TagsBalance() const;
    void ScaleTagValues();

    bool ApplyTags(int& index);
    bool PlaceQuad(int& index, const TextFormatTag& tag);
    bool PlaceGlyph(int index, uint16_t character);
    void PlaceSpace(int index);
    bool PlaceTab(int index);
    bool Wrap(int index);
    bool LineFeed(int index);
    void Align(int first, int last, int end);
    // An axis-aligned quad: corners top left, top right, bottom right, bottom left; uvs in the same order.
    void WriteQuad(int index, float left, float right, float top, float bottom, uint32_t texture,
                   PackedColor32 color);
    void WriteEmptyQuad(int index, float x, float y);
    void AddTriangles(int index, int material);
    void MoveCharacters(int first, int end, float dx, float dy, bool moveCursors);
    void CutAt(int index);
    PackedColor32 DeviceColor(PackedColor32 color, bool swapAllowed) const;
    FormatState& Top() { return m_States.back(); }

    TextGenerationSettings m_Settings;
    dynamic_array<uint16_t> m_Text;
    dynamic_array<UIVertex>& m_Vertices;
    int m_GeneratorSize = 0;
    dynamic_array<FormatState> m_States;
    dynamic_array<TextFormatTag> m_Tags;
    dynamic_array<uint16_t> m_Indices[kMaxMaterials];
    int m_SubMeshCount = 1;
    dynamic_array<Vector2f> m_Cursors;
    dynamic_array<float> m_Advances;
    dynamic_array<float> m_Heights;
    dynamic_array<UILineInfo> m_Lines;
    int m_Count = 0;
    int m_WritePosition = 0;
    float m_TabWidth = 0.0f;
    float m_BaseLineHeight = 0.0f;
    float m_ExtraSpacing = 0.0f;

    size_t m_NextTag = 0;
    int m_KerningCharacter = -1;
    int m_LineStart = 0;
    int m_WordStart = 0;
    int m_LastCounted = 0;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_WordStartX = 0.0f;
    int m_Whitespace = 0;
    float m_Widest = 0.0f;
    float m_LineHeight = 0.0f;
    bool m_Fits = true;

    dynamic_array<GlyphQuad> m_GlyphQuads;
    uint32_t m_GlyphIndex[kCachedGlyphs] = {};
    int m_CacheSize = 0;
    int m_CacheStyle = 0;
    dynamic_array<PlacedQuad> m_Placed;
    int m_Emitted = 0;
};
