#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Text/CharacterInfo.h"
#include "Runtime/Text/FontFaces.h"

#include <bitset>
#include <cstdint>
#include <set>
#include <vector>

class Material;
class Texture;
struct TextFormatTag;

// The font asset (class 128). A static font carries its glyphs as records over a texture; a dynamic one
// (m_ConvertCase -2) rasterises glyphs from faces on request. Glyph queries go through two tables built from the
// records: a direct one for the first 256 glyphs at the default size and style, and a sorted one for the rest.
class Font : public NamedObject
{
public:
    static constexpr int kClassID = 128;
    static constexpr int kLayoutVersion = 4;
    static constexpr int kDynamicConvertCase = -2;
    static constexpr int kMaxGlyphSize = 500;
    static constexpr int kDirectGlyphCount = 256;

    Font(int label, ObjectCreationMode mode);
    ~Font() override;

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    void Reset() override;
    void AwakeAfterLoad(int mode) override;

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    // Rebuilds both glyph tables from the records.
    void CacheRects();
    void GetCharacterRenderInfo(unsigned character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped);
    // Both of the above in one lookup: the render info, and the advance as the result.
    float GetCharacterRenderInfoAndAdvance(unsigned character, int size, int style, Rectf& vert, Rectf& uv,
                                           bool& flipped);
    bool HasCharacterInTexture(unsigned character, int size, int style);
    bool HasCharacter(unsigned character, int size, int style);
    float GetCharacterAdvance(unsigned character, int size, int style);
    int GetCharacterCountThatFits(const uint16_t* text, int length, float width, int size, int style);
    // Static fonts hold every glyph they have; a dynamic font rasterises the missing ones into its texture,
    // rebuilding it (and growing it when the demand calls for it) when full. False when the texture cannot hold
    // them or cannot be made.
    bool RequestCharactersInTexture(const uint16_t* text, int length, int size, float scale, int style,
                                    const TextFormatTag* tags = nullptr, int tagCount = 0);

    // Faces (FontFaces.cpp): the glyph of a character at a size (0: the font's own), scale and style; false when
    // no face has it or its size times scale passes kMaxRasterizedGlyphPixels.
    bool RasterizeGlyph(unsigned character, int size, float scale, int style, RasterizedGlyph& out);
    // Opens the faces of the font data and fills ascent and line spacing when unset.
    void SetupDynamicFont();
    FontFaceCache& FaceCache() { return m_FaceCache; }

    // The dynamic texture (DynamicFontTexture.cpp).
    bool AddCharacterToTexture(unsigned character, int size, float scale, int style);
    // Places a rasterised glyph in the texture and records it; false when no tile has room.
    bool StoreGlyph(unsigned character, int size, int style, RasterizedGlyph glyph);
    // Drops every glyph and clears a texture of the current size; false at the size limit or without texture.
    bool ResetCachedTexture();
    // Doubles the shorter side and enlarges the tile for glyphs up to the given size.
    void GrowTexture(int maxSize);
    void ResetPacker();
    bool IsRectFree(int x, int y, int width, int height) const;
    // A free rectangle at (x, y) slid towards 1 along one axis, as far as stepping while free would take it.
    int SlideTowardsOrigin(int x, int y, int width, int height, bool alongX) const;
    uint32_t GetTextureWidth() const { return m_TexWidth; }
    uint32_t GetTextureHeight() const { return m_TexHeight; }
    uint32_t GetTileSize() const { return m_TileSize; }
    void SetTextureSize(uint32_t width, uint32_t height)
    {
        m_TexWidth = width;
        m_TexHeight = height;
    }
    // The texture, else the default material's "_MainTex", else null.
    Texture* GetTexture() const;
    // 0 when there is no pair. Most characters start none: a bit per low character spares them the search.
    float GetKerning(uint16_t first, uint16_t second) const
    {
        if (m_KerningFirstsKnown && first < m_KerningFirsts.size() && !m_KerningFirsts.test(first))
            return 0.0f;
        return SearchKerning(first, second);
    }

    bool IsDynamic() const { return m_ConvertCase == kDynamicConvertCase; }
    // True when a glyph query at this size and style is an override a static font refuses (and reports).
    bool IsRefusedOverride(int size, int style) const
    {
        return !IsDynamic() && ((size != m_FontSize && size != 0) || style != 0);
    }
    float GetAscent() const { return m_Ascent; }
    float GetLineSpacing() const { return m_LineSpacing; }
    int GetFontSize() const { return m_FontSize; }
    float GetPixelScale() const { return m_PixelScale; }
    const dynamic_array<KerningValue>& GetKerningValues() const { return m_KerningValues; }
    const dynamic_array<CharacterInfo>& GetCharacterRects() const { return m_CharacterRects; }
    const PPtr<Material>& GetDefaultMaterial() const { return m_DefaultMaterial; }

    // Writers and tests set the stored fields directly.
    dynamic_array<CharacterInfo>& CharacterRects() { return m_CharacterRects; }
    // Lookups need the table sorted, as the awake leaves it; a table changed here is searched without the
    // shortcut until then.
    dynamic_array<KerningValue>& KerningValues()
    {
        m_KerningFirstsKnown = false;
        return m_KerningValues;
    }
    void SetTexture(const Texture* texture);
    void SetMetrics(int fontSize, float ascent, float lineSpacing)
    {
        m_FontSize = fontSize;
        m_Ascent = ascent;
        m_LineSpacing = lineSpacing;
    }
    void SetConvertCase(int convertCase) { m_ConvertCase = convertCase; }
    void SetFontNames(const FontNameList& names) { m_FontNames = names; }
    const FontNameList& GetFontNames() const { return m_FontNames; }
    void SetFontData(const char* data, size_t size) { m_FontData.assign(data, data + size); }
    void SetFontSize(int size) { m_FontSize = size; }
    void SetDefaultMaterial(const Material* material);
    void SetFontRenderingMode(int mode) { m_FontRenderingMode = mode; }
    void SetCharacterSpacing(float spacing) { m_CharacterSpacing = spacing; }
    void SetCharacterPadding(float padding) { m_CharacterPadding = padding; }
    void AddFallbackFont(const Font* font) { m_FallbackFonts.emplace_back(font); }
    const std::vector<PPtr<Font>, stl_allocator<PPtr<Font>, kMemFont>>& GetFallbackFonts() const
    {
        return m_FallbackFonts;
    }
    void SetAsciiStartOffset(int offset) { m_AsciiStartOffset = offset; }
    void SetPixelScale(float scale) { m_PixelScale = scale; }
    void SetTracking(float tracking) { m_Tracking = tracking; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    using NameList = FontNameList;
    using FontList = std::vector<PPtr<Font>, stl_allocator<PPtr<Font>, kMemFont>>;

    // The record answering a normalised key, or null.
    CharacterInfo* FindGlyph(unsigned character, int size, int style);
    void NormalizeKey(unsigned& character, int& size, int& style) const;
    void SortKerningValues();
    float SearchKerning(uint16_t first, uint16_t second) const;
    void ConvertGridFont();
    FT_FaceRec_* FindGlyphFace(unsigned character, int style);
    // One pass of a request over the characters (each with its own size and style when given).
    struct RequestedGlyph
    {
        unsigned character;
        int size;
        int style;
        bool own;
    };
    bool RequestPass(const dynamic_array<RequestedGlyph>& glyphs, const TextFormatTag* tags, int tagCount, int size,
                     int style, float scale, int& maxSize);
    void ExtendWithUsedGlyphs(dynamic_array<RequestedGlyph>& glyphs);
    template <typename TransferFunction> void ReadGridFont(TransferFunction& transfer);

    int m_AsciiStartOffset = 0;
    float m_Tracking = 1.0f;
    float m_LineSpacing = 0.1f;
    float m_CharacterSpacing = 0.0f;
    float m_CharacterPadding = 0.0f;
    int m_ConvertCase = 0;
    PPtr<Material> m_DefaultMaterial;
    dynamic_array<CharacterInfo> m_CharacterRects{kMemFont};
    PPtr<Texture> m_Texture;
    dynamic_array<KerningValue> m_KerningValues{kMemFont};
    float m_PixelScale = 0.1f;
    dynamic_array<char> m_FontData;
    int m_FontSize = 0;
    float m_Ascent = 0.0f;
    uint32_t m_DefaultStyle = 0;
    NameList m_FontNames;
    FontList m_FallbackFonts;
    int m_FontRenderingMode = 0;

    dynamic_array<CharacterInfo> m_DirectGlyphs{kMemFont};
    dynamic_array<CharacterInfo> m_SortedGlyphs{kMemFont};
    std::bitset<256> m_KerningFirsts;
    bool m_KerningFirstsKnown = false;

    FontFaceCache m_FaceCache;
    // Packing state of the dynamic texture (tile-local corners and rectangles).
    struct PackPoint
    {
        int32_t x;
        int32_t y;
        bool operator<(const PackPoint& other) const
        {
            const int64_t a = int64_t(x) + y;
            const int64_t b = int64_t(other.x) + other.y;
            return a != b ? a < b : x < other.x;
        }
    };
    struct PackRect
    {
        int32_t x, y, width, height;
    };
    uint32_t m_TexWidth = 256;
    uint32_t m_TexHeight = 256;
    uint32_t m_TileSize = 1;
    uint32_t m_TileIndex = 0;
    std::set<PackPoint> m_Candidates{PackPoint{0, 0}};
    std::set<PackPoint>::iterator m_SearchPosition = m_Candidates.begin();
    dynamic_array<PackRect> m_Occupied{kMemFont};
};

template <typename TransferFunction> void Font::ReadGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    transfer.Align();
    if (!gridFont)
        return;
    int32_t columns = 0;
    int32_t rows = 0;
    dynamic_array<GridCharacterWidth> widths(kMemTempAlloc);
    transfer.Transfer(columns, "m_FontCountX");
    transfer.Transfer(rows, "m_FontCountY");
    transfer.Transfer(widths, "m_PerCharacterKerning");
    // The cell count sizes the records: both counts come from the data, so a grid is held to what a glyph
    // index can name.
    if (columns <= 0 || rows <= 0 || int64_t(columns) * rows > 65536)
        return;
    m_PixelScale = -float(columns);
    m_CharacterRects.clear();
    const int cells = columns * rows;
    const float c = float(columns);
    const float r = float(rows);
    for (int i = 0; i < cells; ++i) {
        CharacterInfo info;
        info.index = uint32_t(i);
        const float left = float(i % columns) / c;
        info.uv.x = left;
        info.uv.width = (left + 1.0f / c) - left;
        const float t = 1.0f - float(i / columns) / r;
        info.uv.y = t - 1.0f / r;
        info.uv.height = t - (t - 1.0f / r);
        info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        info.advance = 1.0f;
        m_CharacterRects.push_back(info);
    }
    // The last width given for a cell wins; codes are widened so that no offset overflows.
    for (const GridCharacterWidth& width : widths) {
        const int64_t cell = int64_t(width.first) - m_AsciiStartOffset;
        if (cell >= 0 && cell < cells)
            m_CharacterRects[size_t(cell)].advance = width.second;
    }
}

// A stored size as the integer it stands for: truncated, NaN as 0, held to the int range.
inline int StoredFontSizeToInt(float size)
{
    if (!(size == size))
        return 0;
    if (size >= 2147483520.0f)
        return 2147483520;
    if (size <= -2147483648.0f)
        return -2147483647 - 1;
    return int(size);
}

template <typename TransferFunction> void Font::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Tracking, "m_Tracking");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // A dynamic font keeps its glyphs to itself: it stores none and drops the ones it reads.
    if (IsDynamic()) {
        dynamic_array<CharacterInfo> none(kMemTempAlloc);
        transfer.Transfer(none, "m_CharacterRects");
    } else {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    }
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_KerningValues, "m_KerningValues");
    if (transfer.IsStoredVersionAtMost(1))
        m_LineSpacing += 1.0f;
    transfer.Transfer(m_PixelScale, "m_PixelScale");
    if (transfer.IsStoredVersionAtMost(3))
        ReadGridFont(transfer);
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData");
    transfer.Align();
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize");
    if constexpr (TransferFunction::kIsReading)
        m_FontSize = StoredFontSizeToInt(fontSize);
    transfer.Transfer(m_Ascent, "m_Ascent");
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle");
    transfer.Transfer(m_FontNames, "m_FontNames");
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts");
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
    // Stored pairs may be out of order: the awake sorts them, and lookups skip no search until then.
    if constexpr (TransferFunction::kIsReading)
        m_KerningFirstsKnown = false;
}
