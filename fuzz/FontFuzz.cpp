// Reads a font's stored form from arbitrary bytes in both byte orders, and through its own layout stamped with
// every stored version (versions 1 and up to 3 take the older conversions). Whatever the records, the font wakes,
// answers glyph queries for every size and style, measures text, and lays a rich text out with wrapping: the
// layout never writes past its buffer, its indices name written vertices and its lines start inside the text. The
// same bytes also come in as a script's character records (set_characterInfo), which the font caches and lays out.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Text/Font.h"
#include "Runtime/Text/Scripting/ScriptCharacterInfo.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture.h"

#include <cstring>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void LayOut(Font& font, const char* utf8, float width)
{
    dynamic_array<uint16_t> text(kMemTempAlloc);
    for (const char* c = utf8; *c; ++c)
        text.push_back(uint16_t(uint8_t(*c)));
    dynamic_array<UIVertex> vertices(text.size() * 4 + 4, UIVertex(), kMemTempAlloc);
    TextGenerationSettings settings;
    settings.text = text.data();
    settings.length = int(text.size());
    settings.font = &font;
    settings.richText = true;
    settings.extents = Vector2f(width, 1000.0f);
    settings.alignment = 1;
    TextMeshGenerator generator(settings, vertices);
    if (generator.Prepare())
        generator.Generate();
    Check(size_t(generator.GetVertexCount()) <= vertices.size());
    for (int material = 0; material < TextMeshGenerator::kMaxMaterials; ++material)
        for (uint16_t index : generator.GetIndices(material))
            Check(index < generator.GetVertexCount());
    for (const UILineInfo& line : generator.GetLines())
        Check(line.startCharIdx >= 0 && line.startCharIdx <= generator.GetCharacterCount());
}

void Exercise(Font& font)
{
    font.AwakeAfterLoad(0);
    for (unsigned character : {0u, 32u, 65u, 97u, 255u, 256u, 300u, 0xFFFFu})
        for (int size : {0, 12, 600})
            for (int style : {0, 3}) {
                Rectf vert, uv;
                bool flipped = false;
                font.GetCharacterRenderInfo(character, size, style, vert, uv, flipped);
                font.HasCharacter(character, size, style);
                font.GetCharacterAdvance(character, size, style);
            }
    const uint16_t text[] = {'A', 'V', ' ', 'a'};
    const int fits = font.GetCharacterCountThatFits(text, 4, 30.0f, 0, 0);
    Check(fits >= -1 && fits <= 4);
    LayOut(font, "<b>AV</b> <color=#f00>wa\tve</color>\n<size=20>x</size><quad material=2 width=2>", 40.0f);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(font, written);
}

// The bytes as a script's CharacterInfo array (the managed 52-byte layout) handed to set_characterInfo: the font
// takes the records as they come, caches them and lays text out; read back they give the same records.
void SetCharacterInfosFromScript(Font& font, const dynamic_array<uint8_t>& buffer)
{
    ScriptCharacterInfoLayout layout;
    const int32_t managed[] = {0, 4, 20, 36, 40, 44, 48};
    std::memcpy(layout.offsets, managed, sizeof(managed));
    layout.size = 52;
    CheckScriptCharacterInfoLayout(layout);
    Check(layout.usable);
    dynamic_array<CharacterInfo> records(kMemFont);
    ReadScriptCharacterInfos(buffer.data(), buffer.size() / 52, layout, records);
    Check(records.size() == buffer.size() / 52);
    font.CharacterRects().swap(records);
    font.CacheRects();
    LayOut(font, "<b>AV</b> wa\tve\n<size=20>x</size>", 40.0f);
    dynamic_array<uint8_t> back(font.GetCharacterRects().size() * 52, uint8_t(0), kMemTempAlloc);
    WriteScriptCharacterInfos(font.GetCharacterRects(), layout, back.data());
    dynamic_array<CharacterInfo> again(kMemTempAlloc);
    ReadScriptCharacterInfos(back.data(), font.GetCharacterRects().size(), layout, again);
    Check(again.size() == font.GetCharacterRects().size());
    for (size_t i = 0; i < again.size(); ++i) {
        const CharacterInfo& a = again[i];
        const CharacterInfo& b = font.GetCharacterRects()[i];
        Check(a.index == b.index && a.size == b.size && a.style == b.style && a.flipped == b.flipped &&
              a.lastUsedFrame == 0 && std::memcmp(&a.uv, &b.uv, sizeof(Rectf)) == 0 &&
              std::memcmp(&a.vert, &b.vert, sizeof(Rectf)) == 0 &&
              std::memcmp(&a.advance, &b.advance, sizeof(float)) == 0);
    }
    // A layout whose fields would pass the element's end is refused.
    layout.offsets[6] = 52;
    CheckScriptCharacterInfoLayout(layout);
    Check(!layout.usable);
}

void ReadEveryStoredVersion(Font& font, const dynamic_array<uint8_t>& buffer)
{
    ReadThroughEveryStoredVersion(font, buffer, Font::kLayoutVersion, Exercise);
    SetCharacterInfosFromScript(font, buffer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTextureClassCallbacks, RegisterTextClasses);
    // The class set-up registers the older name of the records' advance.
    static const bool initialized = (Font::InitializeClass(), true);
    (void)initialized;
    ReadObjectInBothByteOrders<Font>(Font::kClassID, data, size, Exercise, ReadEveryStoredVersion);
    return 0;
}
