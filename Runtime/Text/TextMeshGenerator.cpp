#include "Runtime/Text/TextMeshGenerator.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ColorNames.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
constexpr const char* kTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
constexpr uint32_t kTagFlags[] = {1, 2, 4, 8, 16, 32, 0, 0, 0, 0};
enum TagName
{
    kTagB,
    kTagI,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
    kTagX,
    kTagY,
    kTagWidth,
    kTagHeight,
    kTagNameCount
};

uint8_t LowerLowByte(uint16_t character)
{
    const uint8_t low = uint8_t(character & 0xFF);
    return low >= 'A' && low <= 'Z' ? uint8_t(low + ('a' - 'A')) : low;
}

// Whole numbers past the int range are held at its ends.
int ClampToInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

int ReadInteger(const EngineString& value)
{
    return StringToInt(value.c_str());
}
} // namespace

TextMeshGenerator::TextMeshGenerator(const TextGenerationSettings& settings, dynamic_array<UIVertex>& vertices)
    : m_Settings(settings), m_Text(kMemFont), m_Vertices(vertices), m_GlyphQuads(kMemFont), m_Placed(kMemFont)
{
    m_Text.assign(settings.text, settings.text + (settings.text ? settings.length : 0));
    // Quads without texture (spaces, tags, line ends) all name this one.
    m_GlyphQuads.push_back(GlyphQuad());
    m_Settings.text = m_Text.data();
    m_Settings.length = int(m_Text.size());
    const int size = settings.fontSize != 0 || !settings.font ? settings.fontSize : settings.font->GetFontSize();
    m_GeneratorSize = ClampToInt(std::floor(double(size) * settings.sizeRatio + 0.5));
    FormatState base;
    base.style = settings.fontStyle;
    base.color = settings.color;
    base.size = m_GeneratorSize;
    base.lineHeight = settings.font ? LineHeightFor(m_GeneratorSize) : 0.0f;
    m_States.push_back(base);
}

float TextMeshGenerator::LineHeightFor(int size) const
{
    const Font& font = *m_Settings.font;
    if (size == 0 || font.GetFontSize() == 0)
        return font.GetLineSpacing();
    return font.GetLineSpacing() * float(std::min(size, Font::kMaxGlyphSize)) / float(font.GetFontSize());
}

// The value of a tag or attribute from position up to ">" (or, for attributes, a space), with matching quotes
// around a longer value removed.
static EngineString ReadTagValue(const dynamic_array<uint16_t>& text, int& position, bool stopAtSpace)
{
    EngineString value;
    const int length = int(text.size());
    while (position < length && text[position] != '>' && !(stopAtSpace && text[position] == ' '))
        value.push_back(char(text[position++] & 0xFF));
    if (value.size() > 2 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

static bool NameAt(const dynamic_array<uint16_t>& text, int position, const char* name)
{
    for (int k = 0; name[k]; ++k)
        if (position + k >= int(text.size()) || LowerLowByte(text[position + k]) != uint8_t(name[k]))
            return false;
    return true;
}

static void ApplyTagValue(int name, const EngineString& value, TextFormatTag& tag)
{
    switch (name) {
    case kTagColor:
        if (!ParseHtmlColor(value, tag.color))
            tag.color = PackedColor32(255, 255, 255, 255);
        break;
    case kTagSize:
        tag.size = ReadInteger(value);
        break;
    case kTagMaterial:
        tag.material = ReadInteger(value);
        break;
    default:
        break;
    }
}

static void ApplyQuadNumber(int name, const EngineString& value, TextFormatTag& tag)
{
    char* end = nullptr;
    const float number = std::strtof(value.c_str(), &end);
    if (end == value.c_str() || !std::isfinite(number))
        return;
    float* target = name == kTagX ? &tag.quadX : name == kTagY ? &tag.quadY : name == kTagWidth ? &tag.quadWidth
                                                                                                 : &tag.quadHeight;
    *target = number;
}

void TextMeshGenerator::ReadQuadAttributes(int position, TextFormatTag& tag, int& end)
{
    const int length = int(m_Text.size());
    while (position < length && m_Text[position] != '>') {
        int matched = -1;
        for (int name = 0; name < kTagNameCount && matched < 0; ++name) {
            const int nameLength = int(std::strlen(kTagNames[name]));
            if (NameAt(m_Text, position, kTagNames[name]) && position + nameLength < length &&
                m_Text[position + nameLength] == '=')
                matched = name;
        }
        if (matched < 0 || matched == kTagB || matched == kTagI || matched == kTagQuad) {
            position += matched < 0 ? 1 : int(std::strlen(kTagNames[matched]));
            continue;
        }
        position += int(std::strlen(kTagNames[matched])) + 1;
        const EngineString value = ReadTagValue(m_Text, position, true);
        if (matched <= kTagMaterial) {
            ApplyTagValue(matched, value, tag);
            tag.flags |= kTagFlags[matched];
        } else {
            ApplyQuadNumber(matched, value, tag);
        }
    }
    end = std::min(position, length - 1);
}

bool TextMeshGenerator::ReadTag(int start, int& end)
{
    const int length = int(m_Text.size());
    int position = start + 1;
    const bool closing = m_Text[position] == '/';
    if (closing)
        ++position;
    for (int name = 0; name < kTagNameCount; ++name) {
        if (!NameAt(m_Text, position, kTagNames[name]))
            continue;
        const int after = position + int(std::strlen(kTagNames[name]));
        if (after >= length)
            continue;
        const uint16_t next = m_Text[after];
        TextFormatTag tag;
        tag.start = start;
        tag.flags = kTagFlags[name] | (closing ? uint32_t(TextFormatTag::kClosing) : 0u);
        if (!closing && next == '=') {
            if (name == kTagB || name == kTagI) {
                end = after;
            } else {
                int valueEnd = after + 1;
                ApplyTagValue(name, ReadTagValue(m_Text, valueEnd, false), tag);
                end = std::min(valueEnd, length - 1);
            }
        } else if (name == kTagQuad && next == ' ') {
            ReadQuadAttributes(after + 1, tag, end);
        } else if (next == '>') {
            end = after;
        } else {
            continue;
        }
        tag.length = end - start + 1;
        m_Tags.push_back(tag);
        if (name == kTagQuad && !closing) {
            TextFormatTag close = tag;
            close.length = 0;
            close.flags |= TextFormatTag::kClosing;
            m_Tags.push_back(close);
        }
        return true;
    }
    return false;
}

bool TextMeshGenerator::TagsBalance() const
{
    dynamic_array<uint32_t> open(kMemTempAlloc);
    for (const TextFormatTag& tag : m_Tags) {
        const uint32_t kind = tag.flags & ~uint32_t(TextFormatTag::kClosing);
        // Tags of no kind ("x", "y", "width", "height" outside a quad) make the whole text plain.
        if (kind == 0)
            return false;
        if (!(tag.flags & TextFormatTag::kClosing)) {
            open.push_back(kind);
        } else {
            if (open.empty() || open.back() != kind)
                return false;
            open.pop_back();
        }
    }
    return open.empty();
}

void TextMeshGenerator::ParseTags()
{
    const int length = int(m_Text.size());
    for (int position = 0; position < length; ++position) {
        int end = position;
        if (m_Text[position] == '<' && position + 1 < length && ReadTag(position, end))
            position = end;
    }
    if (!TagsBalance())
        m_Tags.clear();
}

void TextMeshGenerator::ScaleTagValues()
{
    for (TextFormatTag& tag : m_Tags) {
        if (tag.flags & TextFormatTag::kSize)
            tag.size = tag.size == 0 ? ClampToInt(double(m_GeneratorSize) * m_Settings.scaleFactor)
                                     : ClampToInt(double(m_Settings.scaleFactor) * tag.size * m_Settings.sizeRatio);
        if (tag.flags & (TextFormatTag::kMaterial | TextFormatTag::kQuad)) {
            // A quad's closing record repeats its attributes: only the opening one is reported.
            if ((tag.material < 0 || tag.material >= kMaxMaterials) && (tag.flags & TextFormatTag::kClosing)) {
                tag.material = 0;
            } else if (tag.material < 0 || tag.material >= kMaxMaterials) {
                char message[64];
                std::snprintf(message, sizeof(message), "Only %d materials are allowed per TextMesh.", kMaxMaterials);
                ORBEL_WARNING(message);
                tag.material = 0;
            }
            m_SubMeshCount = std::max(m_SubMeshCount, tag.material + 1);
        }
    }
}

bool TextMeshGenerator::Prepare()
{
    Font& font = *m_Settings.font;
    if (m_Settings.richText)
        ParseTags();
    ScaleTagValues();
    const uint16_t space = ' ';
    font.RequestCharactersInTexture(&space, 1, m_GeneratorSize, m_Settings.pixelGridScale, m_Settings.fontStyle);
    font.RequestCharactersInTexture(m_Text.data(), int(m_Text.size()), m_GeneratorSize, m_Settings.pixelGridScale,
                                    m_Settings.fontStyle, m_Tags.data(), int(m_Tags.size()));
    float spaceAdvance = font.GetCharacterAdvance(' ', m_GeneratorSize, m_Settings.fontStyle);
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    m_TabWidth = float(ClampToInt(double(m_Settings.tabSize) * spaceAdvance));
    m_BaseLineHeight = LineHeightFor(m_GeneratorSize);
    m_ExtraSpacing = (m_Settings.lineSpacing - 1.0f) * m_BaseLineHeight;
    m_LineHeight = m_BaseLineHeight;

    const int room = m_Vertices.size() >= 4 ? int(std::min<size_t>((m_Vertices.size() - 4) / 4, INT32_MAX)) : 0;
    m_Count = std::min(room, int(m_Text.size()));
    if (int64_t(m_Count) * 4 + 4 > 65535) {
        ORBEL_ERROR("String too long for TextMeshGenerator. Cutting off characters.");
        m_Count = kMaxCharacters;
    }
    m_Cursors.resize_initialized(size_t(m_Count) + 1, Vector2f());
    m_Advances.resize_initialized(size_t(m_Count) + 1, 0.0f);
    m_Placed.resize_initialized(size_t(m_Count) + 1, PlacedQuad());
    m_Heights.clear();
    m_Heights.reserve(size_t(m_Count) + 1);
    m_WritePosition = 0;
    m_Fits = m_Settings.extents.y >= Round(m_BaseLineHeight);
    return m_Fits;
}

PackedColor32 TextMeshGenerator::DeviceColor(PackedColor32 color, bool swapAllowed) const
{
    if (swapAllowed && GetGpuCaps().needsBGRAVertexColors)
        std::swap(color.r, color.b);
    return color;
}

inline void TextMeshGenerator::WriteQuad(int index, float left, float right, float top, float bottom,
                                         uint32_t texture, PackedColor32 color)
{
    PlacedQuad& quad = m_Placed[size_t(index)];
    quad.left = left;
    quad.right = right;
    quad.top = top;
    quad.bottom = bottom;
    quad.texture = texture;
    quad.color = color;
    m_WritePosition = std::max(m_WritePosition, index * 4 + 4);
}

void TextMeshGenerator::Emit(int end)
{
    const GlyphQuad* glyphs = m_GlyphQuads.data();
    UIVertex* vertex = m_Vertices.data() + size_t(m_Emitted) * 4;
    for (int index = m_Emitted; index < end; ++index, vertex += 4) {
        const PlacedQuad& quad = m_Placed[size_t(index)];
        const float* uvs = glyphs[quad.texture].uvs;
        // Corner by corner, without arrays of corners: the loop stays in registers.
        vertex[0].position = Vector3f(quad.left, quad.top, 0.0f);
        vertex[1].position = Vector3f(quad.right, quad.top, 0.0f);
        vertex[2].position = Vector3f(quad.right, quad.bottom, 0.0f);
        vertex[3].position = Vector3f(quad.left, quad.bottom, 0.0f);
        for (int corner = 0; corner < 4; ++corner) {
            vertex[corner].color = quad.color;
            vertex[corner].uv0 = Vector2f(uvs[corner * 2], uvs[corner * 2 + 1]);
        }
    }
    m_Emitted = std::max(m_Emitted, end);
}

void TextMeshGenerator::WriteEmptyQuad(int index, float x, float y)
{
    WriteQuad(index, x, x, y, y, kNoTexture, Top().color);
}

void TextMeshGenerator::LendIndexScratch(uint16_t* buffer, size_t capacity)
{
    m_Indices[0].assign_external(buffer, buffer + capacity);
    m_Indices[0].clear();
}

inline void TextMeshGenerator::AddTriangles(int index, int material)
{
    const uint16_t base = uint16_t(index * 4);
    dynamic_array<uint16_t>& list = m_Indices[material];
    const size_t at = list.size();
    // A list holds at most a triangle pair per character: one reservation serves the whole layout.
    if (list.capacity() < at + 6)
        list.reserve(std::max(at + 6, (size_t(m_Count) + 1) * 6));
    list.resize_uninitialized(at + 6);
    // Written one by one: a copy from a small array of halves stalls on reading back what was just stored.
    uint16_t* triangles = list.data() + at;
    triangles[0] = uint16_t(base + 1);
    triangles[1] = uint16_t(base + 2);
    triangles[2] = base;
    triangles[3] = uint16_t(base + 2);
    triangles[4] = uint16_t(base + 3);
    triangles[5] = base;
}

void TextMeshGenerator::MoveCharacters(int first, int end, float dx, float dy, bool moveCursors)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    first = std::max(first, 0);
    end = std::min(end, m_Count);
    if (end < first)
        return;
    for (PlacedQuad *quad = &m_Placed[size_t(first)], *stop = quad + (end - first + 1); quad != stop; ++quad) {
        quad->left += dx;
        quad->right += dx;
        quad->top += dy;
        quad->bottom += dy;
    }
    if (!moveCursors)
        return;
    for (int index = first; index <= end && size_t(index) < m_Cursors.size(); ++index) {
        m_Cursors[index].x += dx;
        m_Cursors[index].y += dy;
    }
}

void TextMeshGenerator::Align(int first, int last, int end)
{
    if (first > m_Count)
        return;
    float left = m_Cursors[first].x;
    float right = left;
    if (last >= first) {
        if (m_Settings.alignByGlyphBounds) {
            left = m_Placed[size_t(first)].left;
            right = m_Placed[size_t(last)].right;
        } else {
            right = m_Cursors[last].x + m_Advances[last];
        }
    }
    const float shift = m_Settings.alignment == 1 ? (left + right) / 2.0f
                        : m_Settings.alignment == 2 ? right
                                                    : left;
    const float dx = -Round(shift);
    MoveCharacters(first, end, dx, 0.0f, true);
}

void TextMeshGenerator::CutAt(int index)
{
    m_WritePosition = index * 4;
    // The cut characters' triangles go with them: a mesh made of the lists must name written vertices only. Each
    // list grows in character order, so they sit at its end.
    for (dynamic_array<uint16_t>& list : m_Indices) {
        size_t kept = list.size();
        while (kept >= 6 && list[kept - 6] >= m_WritePosition)
            kept -= 6;
        list.resize_uninitialized(kept);
    }
    m_Cursors.resize_uninitialized(size_t(index));
    m_Advances.resize_uninitialized(size_t(index));
    m_Heights.resize_uninitialized(std::min(m_Heights.size(), size_t(index)));
}

static float BaselineOffset(float height, const Font& font)
{
    // A font without line spacing has no baseline ratio: its lines stay where they are.
    return font.GetLineSpacing() != 0.0f ? height / font.GetLineSpacing() * font.GetAscent() : 0.0f;
}

bool TextMeshGenerator::Wrap(int index)
{
    if (m_WordStart == m_LineStart) {
        m_WordStart = index;
        m_WordStartX = m_X;
        m_WordWidth = 0.0f;
        m_LastCounted = index - 1;
        m_Fits = false;
    }
    float finished = 0.0f;
    for (int i = m_LineStart; i < m_WordStart && size_t(i) < m_Heights.size(); ++i)
        finished = std::max(finished, m_Heights[i]);
    float next = m_BaseLineHeight;
    for (int i = m_WordStart; i <= index && size_t(i) < m_Heights.size(); ++i)
        next = std::max(next, m_Heights[i]);
    MoveCharacters(m_LineStart, m_WordStart - 1, 0.0f, Round(BaselineOffset(finished, *m_Settings.font)), false);
    m_Lines.push_back(UILineInfo{m_LineStart, int32_t(ClampToInt(finished)), m_Y});
    Align(m_LineStart, m_LastCounted, m_WordStart - 1);
    // The finished line moves no more: its vertices are written while its quads are at hand.
    Emit(m_WordStart);
    m_Widest = std::max(m_Widest, m_WordStartX);
    const float step = Round(finished) + Round(m_ExtraSpacing);
    m_Y += step;
    if (m_Y + Round(next) > m_Settings.extents.y) {
        m_Fits = false;
        if (!m_Settings.generateOutsideExtents) {
            CutAt(m_WordStart);
            return false;
        }
    }
    MoveCharacters(m_WordStart, index, -m_WordStartX, step, true);
    m_LineWidth = m_WordWidth;
    m_X -= m_WordStartX;
    m_LineStart = m_LastCounted = m_WordStart;
    m_WordStartX = 0.0f;
    m_LineHeight = next;
    return true;
}

bool TextMeshGenerator::PlaceQuad(int& index, const TextFormatTag& tag)
{
    const Font& font = *m_Settings.font;
    const FormatState& state = Top();
    float q = Round(float(state.size));
    if (q == 0.0f)
        q = Round(font.GetFontSize() != 0 ? float(font.GetFontSize()) : font.GetAscent());
    const float offset = Round(float(font.GetFontSize()) - font.GetAscent());
    const float w = tag.quadHeight != 0.0f ? Round(tag.quadWidth / tag.quadHeight * q) : 0.0f;
    const float x = m_X;
    const float y = m_Y;
    const float u0 = tag.quadX, u1 = tag.quadX + tag.quadWidth, v0 = tag.quadY, v1 = tag.quadY + tag.quadHeight;
    GlyphQuad image;
    const float uvs[8] = {u0, v1, u1, v1, u1, v0, u0, v0};
    std::memcpy(image.uvs, uvs, sizeof(uvs));
    m_GlyphQuads.push_back(image);
    m_Cursors[index] = Vector2f(x, y);
    WriteQuad(index, x, x + w, y - q + offset, y + offset, uint32_t(m_GlyphQuads.size() - 1),
              DeviceColor(state.color, true));
    AddTriangles(index, state.material);
    const float height = LineHeightFor(ClampToInt(q));
    m_Heights.push_back(height);
    if (height > m_LineHeight)
        m_LineHeight = q;
    m_Advances[index] = w;
    if (m_Whitespace > 0) {
        m_Whitespace = 0;
        m_WordStartX = m_X;
        m_WordStart = index;
    }
    if (m_Settings.extents.x > 0.0f && m_X + w > m_Settings.extents.x && !Wrap(index))
        return false;
    m_X += w;
    m_LineWidth += w;
    m_WordWidth += w;
    m_KerningCharacter = 0;
    ++index;
    return true;
}

bool TextMeshGenerator::ApplyTags(int& index)
{
    while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= index) {
        const TextFormatTag& tag = m_Tags[m_NextTag++];
        if (tag.flags & TextFormatTag::kClosing) {
            if (m_States.size() > 1)
                m_States.pop_back();
        } else {
            FormatState state = Top();
            state.style |= int(tag.flags & (TextFormatTag::kBold | TextFormatTag::kItalic));
            if (tag.flags & TextFormatTag::kColor)
                state.color = tag.color;
            if (tag.flags & TextFormatTag::kSize)
                state.size = tag.size;
            if (tag.flags & TextFormatTag::kMaterial)
                state.material = tag.material;
            if (tag.flags & TextFormatTag::kQuad) {
                state.quadX = tag.quadX;
                state.quadY = tag.quadY;
                state.quadWidth = tag.quadWidth;
                state.quadHeight = tag.quadHeight;
            }
            state.lineHeight = LineHeightFor(state.size);
            m_States.push_back(state);
            if ((tag.flags & TextFormatTag::kQuad) && index < m_Count && !PlaceQuad(index, tag))
                return false;
        }
        for (; index < tag.start + tag.length && index < m_Count; ++index) {
            m_Cursors[index] = Vector2f(m_X, m_Y);
            m_Advances[index] = 0.0f;
            m_Heights.push_back(0.0f);
            WriteEmptyQuad(index, m_X, m_Y);
        }
    }
    m_Heights.push_back(Top().lineHeight);
    return true;
}

void TextMeshGenerator::LookUpGlyph(uint16_t character, const FormatState& state, GlyphQuad& quad)
{
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    quad.advance = Round(m_Settings.font->GetCharacterRenderInfoAndAdvance(character, state.size, state.style, vert,
                                                                           uv, flipped));
    if (vert.width == 0.0f) {
        vert.width = quad.advance;
        vert.height = 0.0f;
    }
    quad.left = Round(vert.x);
    quad.right = Round(vert.x + vert.width);
    quad.top = Round(-vert.y);
    quad.bottom = Round(-(vert.y + vert.height));
    const float u0 = uv.x, u1 = uv.x + uv.width, v0 = uv.y, v1 = uv.y + uv.height;
    const float straight[8] = {u0, v1, u1, v1, u1, v0, u0, v0};
    const float turned[8] = {u1, v0, u1, v1, u0, v1, u0, v0};
    std::memcpy(quad.uvs, flipped ? turned : straight, sizeof(quad.uvs));
}

uint32_t TextMeshGenerator::GlyphFor(uint16_t character, const FormatState& state)
{
    const bool cached = character < kCachedGlyphs && !m_Settings.font->IsRefusedOverride(state.size, state.style);
    if (cached && (state.size != m_CacheSize || state.style != m_CacheStyle)) {
        std::memset(m_GlyphIndex, 0, sizeof(m_GlyphIndex));
        m_CacheSize = state.size;
        m_CacheStyle = state.style;
    }
    if (cached && m_GlyphIndex[character] != kNoTexture)
        return m_GlyphIndex[character];
    m_GlyphQuads.push_back(GlyphQuad());
    LookUpGlyph(character, state, m_GlyphQuads.back());
    const uint32_t index = uint32_t(m_GlyphQuads.size() - 1);
    if (cached)
        m_GlyphIndex[character] = index;
    return index;
}

bool TextMeshGenerator::PlaceGlyph(int index, uint16_t character)
{
    Font& font = *m_Settings.font;
    const FormatState& state = Top();
    const uint32_t texture = GlyphFor(character, state);
    const GlyphQuad& glyph = m_GlyphQuads[texture];
    const float advance = glyph.advance;
    m_Advances[index] = advance;
    if (m_KerningCharacter >= 0 && !font.GetKerningValues().empty()) {
        float kerning = font.GetKerning(uint16_t(m_KerningCharacter), character);
        // A font without its own size has no scale for its kerning: the stored value is used as it is.
        if (kerning != 0.0f && m_GeneratorSize != 0 && font.GetFontSize() != 0)
            kerning *= float(std::trunc(double(state.size) / double(font.GetFontSize())));
        if (kerning != 0.0f) {
            kerning = Round(kerning);
            m_X += kerning;
            m_LineWidth += kerning;
            m_WordWidth += kerning;
        }
    }
    const float l = m_X + glyph.left, r = m_X + glyph.right;
    const float t = m_Y + glyph.top, b = m_Y + glyph.bottom;
    WriteQuad(index, l, r, t, b, texture, DeviceColor(state.color, m_Settings.deviceColorOrder));
    AddTriangles(index, state.material);
    if (m_Heights[index] > m_LineHeight)
        m_LineHeight = m_Heights[index];
    if (m_Whitespace > 0) {
        m_Whitespace = 0;
        m_WordStartX = m_X;
        m_WordStart = index;
    }
    if (m_Settings.extents.x > 0.0f && m_X + advance > m_Settings.extents.x && !Wrap(index))
        return false;
    m_WordWidth += advance;
    m_X += advance;
    m_LineWidth += advance;
    m_KerningCharacter = character;
    return true;
}

void TextMeshGenerator::PlaceSpace(int index)
{
    const FormatState& state = Top();
    const float advance = m_GlyphQuads[GlyphFor(' ', state)].advance;
    m_Advances[index] = advance;
    WriteQuad(index, m_X, m_X + advance, m_Y, m_Y, kNoTexture, state.color);
    if (m_Whitespace++ == 0)
        m_LastCounted = index - 1;
    m_LineWidth += advance;
    m_WordWidth = 0.0f;
    m_X += advance;
}

bool TextMeshGenerator::PlaceTab(int index)
{
    if (m_Whitespace++ == 0)
        m_LastCounted = index;
    // A tab width of 0 (tab size 0) has no next stop: the cursor stays.
    if (m_TabWidth > 0.0f)
        m_X = Round(m_TabWidth * (std::floor(m_X / m_TabWidth) + 1.0f));
    m_LineWidth = m_X;
    m_Advances[index] = 0.0f;
    WriteEmptyQuad(index, m_X, m_Y);
    m_WordWidth = 0.0f;
    if (m_Settings.extents.x > 0.0f && m_X > m_Settings.extents.x)
        return Wrap(index);
    return true;
}

bool TextMeshGenerator::LineFeed(int index)
{
    WriteEmptyQuad(index, m_X, m_Y);
    m_Advances[index] = 0.0f;
    Align(m_LineStart, index - 1, index);
    MoveCharacters(m_LineStart, index, 0.0f, Round(BaselineOffset(m_LineHeight, *m_Settings.font)), false);
    m_Lines.push_back(UILineInfo{m_LineStart, int32_t(ClampToInt(m_LineHeight)), m_Y});
    m_Widest = std::max(m_Widest, m_LineWidth);
    if (m_Y + Round(m_LineHeight) > m_Settings.extents.y && !m_Settings.generateOutsideExtents) {
        CutAt(m_LineStart);
        // A cut text does not fit, also when the cut line is the last one.
        m_Fits = false;
        return false;
    }
    Emit(index + 1);
    m_Y += Round(m_LineHeight) + Round(m_ExtraSpacing);
    m_X = 0.0f;
    m_LineWidth = 0.0f;
    m_WordWidth = 0.0f;
    m_Whitespace = 0;
    m_LineHeight = m_BaseLineHeight;
    m_LineStart = m_WordStart = m_LastCounted = index + 1;
    m_WordStartX = 0.0f;
    return true;
}

bool TextMeshGenerator::Generate()
{
    const bool fits = Walk();
    Emit(m_WritePosition / 4);
    return fits;
}

bool TextMeshGenerator::Walk()
{
    for (int index = 0; index <= m_Count; ++index) {
        // Most characters start no tag: only their line height is recorded.
        if (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= index) {
            if (!ApplyTags(index))
                return false;
        } else {
            m_Heights.push_back(Top().lineHeight);
        }
        if (index > m_Count)
            break;
        m_Cursors[index] = Vector2f(m_X, m_Y);
        const uint16_t character = index == m_Count ? uint16_t('\n') : m_Text[index];
        switch (character) {
        case '\t':
            if (!PlaceTab(index))
                return false;
            break;
        case '\n':
            if (!LineFeed(index))
                return index == m_Count ? m_Fits : false;
            break;
        case ' ':
            PlaceSpace(index);
            break;
        default:
            if (!PlaceGlyph(index, character))
                return false;
            break;
        }
    }
    return m_Fits;
}

Rectf TextMeshGenerator::GetTextRect() const
{
    const float height = m_Y - Round(m_ExtraSpacing);
    const float widest = Round(m_Widest);
    switch (m_Settings.alignment) {
    case 1:
        return Rectf(-Round(m_Widest / 2.0f), 0.0f, widest, height);
    case 2:
        return Rectf(-widest, 0.0f, std::fabs(widest), height);
    default:
        return Rectf(0.0f, 0.0f, widest, height);
    }
}
