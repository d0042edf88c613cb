#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Text/TextRecords.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
constexpr int kAlpha8Format = 1;
constexpr uint32_t kMaxDynamicTextureSize = 4096;
int g_RebuildNesting = 0;

uint32_t NextPowerOfTwo(uint64_t value)
{
    uint64_t power = 1;
    while (power < value)
        power <<= 1;
    return uint32_t(std::min<uint64_t>(power, 0x80000000u));
}

// Stored spacing and padding as the texel counts the packer adds: truncated, NaN and negatives as 0, held to a
// glyph's worth so that no rectangle arithmetic overflows.
int PackingTexels(float stored)
{
    if (!(stored > 0.0f))
        return 0;
    return stored >= float(kMaxDynamicTextureSize) ? int(kMaxDynamicTextureSize) : int(stored);
}

int UploadColorSpace(const Texture2D& texture)
{
    return texture.GetActiveTextureColorSpace();
}
} // namespace

bool Font::IsRectFree(int x, int y, int width, int height) const
{
    if (x < 0 || y < 0 || int64_t(x) + width > int64_t(m_TileSize) || int64_t(y) + height > int64_t(m_TileSize))
        return false;
    for (const PackRect& r : m_Occupied)
        if (x < r.x + r.width && y < r.y + r.height && r.x < x + width && r.y < y + height)
            return false;
    return true;
}

int Font::SlideTowardsOrigin(int x, int y, int width, int height, bool alongX) const
{
    // Where a free rectangle stepped one texel at a time towards 1 stops (at 1 or where the next step is taken),
    // in one pass: the step onto a texel is taken exactly when a rectangle ends at the current position, reaches
    // back over the texel stepped onto and overlaps the other axis.
    const int from = alongX ? x : y;
    if (from <= 1)
        return from;
    const int extent = alongX ? width : height;
    int stop = 1;
    for (const PackRect& r : m_Occupied) {
        const int start = alongX ? r.x : r.y;
        const int end = alongX ? r.x + r.width : r.y + r.height;
        const bool across = alongX ? (y < r.y + r.height && r.y < y + height) : (x < r.x + r.width && r.x < x + width);
        if (across && end <= from && end > stop && start < end - 1 + extent)
            stop = end;
    }
    return stop;
}

void Font::ResetPacker()
{
    m_Candidates.clear();
    m_Occupied.clear();
    m_SearchPosition = m_Candidates.insert(PackPoint{0, 0}).first;
}

void Font::GrowTexture(int maxSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    const uint32_t tile = maxSize > 0 ? NextPowerOfTwo(uint64_t(maxSize) * 4) : 0;
    m_TileSize = std::min(std::max(m_TileSize, tile), m_TexWidth);
}

bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    uint32_t limit = kMaxDynamicTextureSize;
    if (GetGpuCaps().maxTextureSize > 0)
        limit = std::min(limit, uint32_t(GetGpuCaps().maxTextureSize));
    // Tested before the glyphs go, so that those packed stay usable when the texture cannot grow.
    if (m_TexWidth > limit || m_TexHeight > limit) {
        const std::string message = std::string("Failed to update dynamic font (") + GetName() +
                                    ") texture; all the needed characters do not fit onto a single texture (max size " +
                                    std::to_string(limit) + "). Try using less text or a smaller font size.";
        ORBEL_ERROR(message.c_str());
        m_TexWidth = std::min(m_TexWidth, limit);
        m_TexHeight = std::min(m_TexHeight, limit);
        return false;
    }
    m_CharacterRects.clear();
    CacheRects();
    Texture2D* texture = dynamic_cast<Texture2D*>(m_Texture.Resolve());
    if (!texture)
        return false;
    texture->SetIsUnreloadable(true);
    GfxDevice* device = GetGfxDevice();
    const GfxRendererKind kind = device ? device->GetRenderer() : kGfxRendererNull;
    const bool alwaysRecreate = kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES3x ||
                                kind == kGfxRendererOpenGLCore || kind == kGfxRendererMetal;
    if (texture->GetWidth() != int(m_TexWidth) || texture->GetHeight() != int(m_TexHeight) || !texture->IsUploaded() ||
        alwaysRecreate) {
        if (!texture->InitTexture(int(m_TexWidth), int(m_TexHeight), kAlpha8Format, 0, 1, -1, 0))
            return false;
        texture->UpdateImageData();
    }
    if (device) {
        std::vector<uint8_t> zeros(size_t(m_TexWidth) * m_TexHeight, 0);
        device->UploadTextureSubData2D(texture->GetDeviceTextureId(), zeros.data(), zeros.size(), 0, 0, 0,
                                       int(m_TexWidth), int(m_TexHeight), kAlpha8Format, UploadColorSpace(*texture));
    }
    ResetPacker();
    m_TileIndex = 0;
    const uint32_t ownTile = m_FontSize > 0 ? NextPowerOfTwo(uint64_t(m_FontSize) * 8) : 1;
    m_TileSize = std::min(std::max(m_TileSize, ownTile), m_TexWidth);
    return true;
}

bool Font::StoreGlyph(unsigned character, int size, int style, RasterizedGlyph glyph)
{
    int w = glyph.width;
    int h = glyph.rows;
    int p = glyph.pitch;
    if (!glyph.pixels && w * h != 0) {
        w = h = 0;
        glyph.advance = 0.0f;
    }
    std::vector<uint8_t> copy;
    const uint8_t* pixels = glyph.pixels;
    bool flipped = false;
    if (pixels && h < w) {
        // Stored rotated: the packer's tiles fill better with glyphs taller than wide.
        copy.resize(size_t(w) * h);
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < h; ++j)
                copy[size_t(i) * h + j] = pixels[size_t(h - 1 - j) * p + (w - 1 - i)];
        std::swap(w, h);
        p = w;
        pixels = copy.data();
        flipped = true;
    } else if (pixels && w < p) {
        copy.resize(size_t(w) * h);
        for (int row = 0; row < h; ++row)
            std::copy_n(pixels + size_t(row) * p, w, copy.data() + size_t(row) * w);
        p = w;
        pixels = copy.data();
    }
    const int P = PackingTexels(m_CharacterPadding);
    const int S = PackingTexels(m_CharacterSpacing);
    const Rectf vert(glyph.left - float(P), glyph.top + float(P), glyph.vertWidth + 2.0f * float(P),
                     glyph.vertHeight - 2.0f * float(P));
    const int RW = w + S + 2 * P;
    const int RH = h + S + 2 * P;
    if (m_TileSize == 0 || m_TexWidth == 0)
        return false;
    const uint32_t tileCount = (m_TexHeight / m_TileSize) * (m_TexWidth / m_TileSize);
    for (;;) {
        const bool fromFirst = m_SearchPosition == m_Candidates.begin();
        for (auto it = m_SearchPosition; it != m_Candidates.end(); ++it) {
            int x = it->x;
            int y = it->y;
            if (!IsRectFree(x, y, RW, RH))
                continue;
            x = SlideTowardsOrigin(x, y, RW, RH, true);
            y = SlideTowardsOrigin(x, y, RW, RH, false);
            m_Occupied.push_back(PackRect{x, y, RW, RH});
            m_SearchPosition = m_Candidates.erase(it);
            m_Candidates.insert(PackPoint{x + RW, y});
            m_Candidates.insert(PackPoint{x, y + RH});
            const uint64_t origin = uint64_t(m_TileIndex) * m_TileSize;
            const int X = x + int(origin % m_TexWidth);
            const int Y = y + int(m_TileSize * (origin / m_TexWidth));
            Texture2D* texture = dynamic_cast<Texture2D*>(m_Texture.Resolve());
            GfxDevice* device = GetGfxDevice();
            if (pixels && texture && device)
                device->UploadTextureSubData2D(texture->GetDeviceTextureId(), pixels, size_t(p) * h, 0, X + P, Y + P, w,
                                               h, kAlpha8Format, UploadColorSpace(*texture));
            const float TW = float(m_TexWidth);
            const float TH = float(m_TexHeight);
            CharacterInfo record;
            record.index = character - unsigned(m_AsciiStartOffset);
            record.uv = Rectf(float(X) / TW, float(Y + h + 2 * P) / TH, float(w + 2 * P) / TW, -float(h + 2 * P) / TH);
            record.vert = vert;
            record.advance = glyph.advance;
            record.size = size == m_FontSize ? 0 : size;
            record.style = style;
            record.lastUsedFrame = GetTimeManager().GetFrameCount();
            record.flipped = flipped;
            m_CharacterRects.push_back(record);
            if (record.index < unsigned(kDirectGlyphCount) && record.size == 0 && record.style == 0) {
                if (m_DirectGlyphs.size() == size_t(kDirectGlyphCount))
                    m_DirectGlyphs[record.index] = record;
            } else {
                auto at = std::lower_bound(m_SortedGlyphs.begin(), m_SortedGlyphs.end(), record,
                                           [](const CharacterInfo& a, const CharacterInfo& b) {
                                               if (a.index != b.index)
                                                   return a.index < b.index;
                                               if (a.size != b.size)
                                                   return a.size < b.size;
                                               return a.style < b.style;
                                           });
                if (at == m_SortedGlyphs.end() || at->index != record.index || at->size != record.size ||
                    at->style != record.style)
                    m_SortedGlyphs.insert(at, record);
            }
            return true;
        }
        if (!fromFirst) {
            m_SearchPosition = m_Candidates.begin();
            continue;
        }
        if (m_TileIndex + 1 >= tileCount)
            return false;
        ++m_TileIndex;
        ResetPacker();
    }
}

bool Font::AddCharacterToTexture(unsigned character, int size, float scale, int style)
{
    RasterizedGlyph glyph;
    if (!RasterizeGlyph(character, size, scale, style | int(m_DefaultStyle), glyph))
        glyph = RasterizedGlyph();
    return StoreGlyph(character, size, style, glyph);
}

bool Font::RequestPass(const dynamic_array<RequestedGlyph>& glyphs, const TextFormatTag* tags, int tagCount, int size,
                       int style, float scale, int& maxSize)
{
    struct State
    {
        int size;
        int style;
    };
    std::vector<State> states;
    states.push_back(State{size, style});
    int nextTag = 0;
    const int length = int(glyphs.size());
    for (int c = 0; c < length; ++c) {
        while (nextTag < tagCount && tags[nextTag].start <= c) {
            const TextFormatTag& tag = tags[nextTag++];
            if (tag.flags & TextFormatTag::kClosing) {
                if (states.size() > 1)
                    states.pop_back();
            } else {
                State state = states.back();
                state.style |= int(tag.flags & (TextFormatTag::kBold | TextFormatTag::kItalic));
                if (tag.flags & TextFormatTag::kSize)
                    state.size = tag.size;
                states.push_back(state);
            }
            c = std::max(c, tag.start + tag.length);
        }
        if (c >= length)
            break;
        int glyphSize = glyphs[c].own ? glyphs[c].size : states.back().size;
        const int glyphStyle = glyphs[c].own ? glyphs[c].style : states.back().style;
        if (glyphSize == m_FontSize)
            glyphSize = 0;
        glyphSize = std::min(glyphSize, int(kMaxGlyphSize));
        maxSize = std::max(maxSize, glyphSize);
        const unsigned character = glyphs[c].character;
        if (character < 32 || HasCharacterInTexture(character, glyphSize, glyphStyle))
            continue;
        if (!AddCharacterToTexture(character, glyphSize, scale, glyphStyle))
            return false;
    }
    return true;
}

void Font::ExtendWithUsedGlyphs(dynamic_array<RequestedGlyph>& glyphs)
{
    const int frame = GetTimeManager().GetFrameCount();
    for (const dynamic_array<CharacterInfo>* table : {&m_DirectGlyphs, &m_SortedGlyphs})
        for (const CharacterInfo& glyph : *table)
            if (glyph.lastUsedFrame == frame)
                glyphs.push_back(
                    RequestedGlyph{glyph.index + unsigned(m_AsciiStartOffset), glyph.size, glyph.style, true});
}

bool Font::RequestCharactersInTexture(const uint16_t* text, int length, int size, float scale, int style,
                                      const TextFormatTag* tags, int tagCount)
{
    if (!IsDynamic())
        return true;
    if (!m_Texture.Resolve() && !ResetCachedTexture())
        return false;
    dynamic_array<RequestedGlyph> glyphs(kMemTempAlloc);
    for (int i = 0; i < length; ++i)
        glyphs.push_back(RequestedGlyph{text[i], 0, 0, false});
    int maxSize = 0;
    bool extended = false;
    for (;;) {
        if (RequestPass(glyphs, tags, tagCount, size, style, scale, maxSize))
            break;
        if (!extended) {
            extended = true;
            const size_t present = m_CharacterRects.size();
            ExtendWithUsedGlyphs(glyphs);
            if (double(glyphs.size()) > 0.8 * double(present))
                GrowTexture(maxSize);
        } else {
            GrowTexture(maxSize);
        }
        if (!ResetCachedTexture())
            return false;
    }
    if (extended) {
        ++g_RebuildNesting;
        if (TextRenderingInterface* text = GetTextRenderingInterface())
            text->FlushCachedTexts();
        NotifyTextMeshesOfFontRebuild();
        if (--g_RebuildNesting == 0)
            NotifyFontTextureRebuilt(*this);
    }
    return true;
}
