#include "Runtime/Text/Font.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace {
// A static name waits in the start-up queue and is interned again whenever the name table is built.
FastPropertyName g_MainTexName("_MainTex");

bool GlyphKeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    return a.style < b.style;
}

bool SameGlyphKey(const CharacterInfo& a, const CharacterInfo& b)
{
    return a.index == b.index && a.size == b.size && a.style == b.style;
}
} // namespace

Font::Font(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_DirectGlyphs.reserve(kDirectGlyphCount);
}

Font::~Font() = default;

void Font::Reset()
{
    NamedObject::Reset();
    m_Tracking = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

void Font::SetTexture(const Texture* texture)
{
    m_Texture = texture;
}

void Font::SetDefaultMaterial(const Material* material)
{
    m_DefaultMaterial = material;
}

void Font::SortKerningValues()
{
    // Lookups search the table: stored pairs out of order are sorted here, the first of equal pairs kept.
    std::stable_sort(m_KerningValues.begin(), m_KerningValues.end(),
                     [](const KerningValue& a, const KerningValue& b) { return a.pair < b.pair; });
    auto last = std::unique(m_KerningValues.begin(), m_KerningValues.end(),
                            [](const KerningValue& a, const KerningValue& b) { return a.pair == b.pair; });
    m_KerningValues.resize_uninitialized(size_t(last - m_KerningValues.begin()));
    m_KerningFirsts.reset();
    for (const KerningValue& entry : m_KerningValues)
        if (entry.pair.first < m_KerningFirsts.size())
            m_KerningFirsts.set(entry.pair.first);
    m_KerningFirstsKnown = true;
}

float Font::SearchKerning(uint16_t first, uint16_t second) const
{
    const KerningPair key{first, second};
    auto found = std::lower_bound(m_KerningValues.begin(), m_KerningValues.end(), key,
                                  [](const KerningValue& entry, const KerningPair& k) { return entry.pair < k; });
    return found != m_KerningValues.end() && found->pair == key ? found->value : 0.0f;
}

void Font::CacheRects()
{
    m_DirectGlyphs.clear();
    m_DirectGlyphs.resize_initialized(kDirectGlyphCount, CharacterInfo());
    m_SortedGlyphs.clear();
    for (size_t position = 0; position < m_CharacterRects.size(); ++position) {
        CharacterInfo& record = m_CharacterRects[position];
        if (record.index == 0xFFFFFFFFu)
            record.index = uint32_t(position);
        if (record.index >= uint32_t(kDirectGlyphCount) || record.size != 0 || record.style != 0)
            m_SortedGlyphs.push_back(record);
        else
            m_DirectGlyphs[record.index] = record;
    }
    // Sorted once, the first record of each key kept: inserting one by one would move the table for every record,
    // which a font file of many records in reverse order would make take minutes.
    std::stable_sort(m_SortedGlyphs.begin(), m_SortedGlyphs.end(), &GlyphKeyLess);
    m_SortedGlyphs.erase(std::unique(m_SortedGlyphs.begin(), m_SortedGlyphs.end(), &SameGlyphKey), m_SortedGlyphs.end());
}

void Font::NormalizeKey(unsigned& character, int& size, int& style) const
{
    if (IsRefusedOverride(size, style)) {
        ORBEL_ERROR("Font size and style overrides are only supported for dynamic fonts.");
        size = 0;
        style = 0;
    }
    if (size == m_FontSize)
        size = 0;
    if (size > kMaxGlyphSize)
        size = kMaxGlyphSize;
    if (m_ConvertCase == 1 && character >= 'a' && character <= 'z')
        character -= 'a' - 'A';
    else if (m_ConvertCase == 2 && character >= 'A' && character <= 'Z')
        character += 'a' - 'A';
    character -= unsigned(m_AsciiStartOffset);
}

CharacterInfo* Font::FindGlyph(unsigned character, int size, int style)
{
    NormalizeKey(character, size, style);
    if (character < unsigned(kDirectGlyphCount) && size == 0 && style == 0) {
        if (m_DirectGlyphs.size() != size_t(kDirectGlyphCount))
            return nullptr;
        return &m_DirectGlyphs[character];
    }
    CharacterInfo key;
    key.index = character;
    key.size = size;
    key.style = style;
    auto found = std::lower_bound(m_SortedGlyphs.begin(), m_SortedGlyphs.end(), key, &GlyphKeyLess);
    return found != m_SortedGlyphs.end() && SameGlyphKey(*found, key) ? &*found : nullptr;
}

void Font::GetCharacterRenderInfo(unsigned character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped)
{
    GetCharacterRenderInfoAndAdvance(character, size, style, vert, uv, flipped);
}

float Font::GetCharacterRenderInfoAndAdvance(unsigned character, int size, int style, Rectf& vert, Rectf& uv,
                                             bool& flipped)
{
    const CharacterInfo* glyph = FindGlyph(character, size, style);
    vert = glyph ? glyph->vert : Rectf();
    uv = glyph ? glyph->uv : Rectf();
    flipped = glyph ? glyph->flipped : false;
    return glyph ? glyph->advance * m_Tracking : 0.0f;
}

bool Font::HasCharacterInTexture(unsigned character, int size, int style)
{
    CharacterInfo* glyph = FindGlyph(character, size, style);
    if (!glyph || glyph->advance == 0.0f)
        return false;
    glyph->lastUsedFrame = GetTimeManager().GetFrameCount();
    return true;
}

bool Font::HasCharacter(unsigned character, int size, int style)
{
    if (IsDynamic())
        return character >= 32;
    return HasCharacterInTexture(character, size, style);
}

float Font::GetCharacterAdvance(unsigned character, int size, int style)
{
    const CharacterInfo* glyph = FindGlyph(character, size, style);
    return glyph ? glyph->advance * m_Tracking : 0.0f;
}

int Font::GetCharacterCountThatFits(const uint16_t* text, int length, float width, int size, int style)
{
    RequestCharactersInTexture(text, length, 0, 1.0f, 0);
    float sum = 0.0f;
    for (int position = 0; position < length; ++position) {
        const float advance = GetCharacterAdvance(text[position], size, style);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return position;
    }
    return length;
}

Texture* Font::GetTexture() const
{
    if (Texture* texture = m_Texture.Resolve())
        return texture;
    Material* material = m_DefaultMaterial.Resolve();
    if (!material)
        return nullptr;
    return PPtr<Texture>(material->GetTexture(g_MainTexName)).Resolve();
}

void Font::ConvertGridFont()
{
    const float columns = -m_PixelScale;
    const Texture* texture = GetTexture();
    m_PixelScale = texture && texture->GetDataWidth() > 0 ? columns / float(texture->GetDataWidth()) : 1.0f;
    for (CharacterInfo& record : m_CharacterRects) {
        record.vert = Rectf(0.0f, 0.0f, 1.0f / m_PixelScale, -1.0f / m_PixelScale);
        record.advance /= m_PixelScale;
    }
    m_LineSpacing /= m_PixelScale;
}

void Font::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    if (m_PixelScale < 0.0f)
        ConvertGridFont();
    CacheRects();
    SortKerningValues();
    if (IsDynamic() && m_FontNames.empty()) {
        ORBEL_ERROR("Font does not contain font names!");
        m_FontNames.emplace_back("Arial");
    }
    if (IsDynamic()) {
        SetupDynamicFont();
        // A loaded dynamic font holds no glyphs: its texture starts empty at the packer's size.
        if (m_CharacterRects.empty() && m_Texture.Resolve())
            ResetCachedTexture();
    }
}

void Font::RegisterClass()
{
    RegisterDerivedClass<Font, NamedObject>("Font", false);
}

void Font::InitializeClass()
{
    InitializeFontLibrary();
    RegisterRenamedField("CharacterInfo", "advance", "width");
}

void Font::CleanupClass()
{
    CleanupFontFaces();
    CleanupFontLibrary();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Font)
