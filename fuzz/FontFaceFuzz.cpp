// Takes arbitrary bytes as a dynamic font's data, and as a stored font (both byte orders) made dynamic, then
// requests mixed text at its own size and at a size of 0-500 and a pixel-grid scale of 0.5-4 the input picks: FreeType
// parses the bytes, our code packs what it renders. No crash, the texture stays at most 4096 texels a side, every
// record's uv stays inside it.
#include "fuzz/FuzzSupport.h"

#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

uint8_t g_Knobs[3] = {};

// Returns the texture it made for the font, for the caller to delete.
Texture2D* Request(Font& font)
{
    // A dynamic font reads no records: a stored static font turned dynamic drops those it read.
    font.SetConvertCase(Font::kDynamicConvertCase);
    font.CharacterRects().clear();
    Texture2D* made = nullptr;
    if (!font.GetTexture()) {
        made =
            static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        font.SetTexture(made);
    }
    font.AwakeAfterLoad(0);
    static const uint16_t text[] = {'A', 'g', ' ', '\t', 0xC4, 0x4E2D, '@', 'W', 0xFFFF, 'q', 0x1F, 'm'};
    // One request at the font's own size, one at a size (0-500) and scale (0.5-4) the input picks.
    const float scales[] = {0.5f, 1.0f, 1.75f, 2.5f, 3.25f, 4.0f};
    font.RequestCharactersInTexture(text, 12, 0, 1.0f, 0);
    font.RequestCharactersInTexture(text, 12, std::min(int(g_Knobs[0]) * 2, 500), scales[g_Knobs[1] % 6],
                                    g_Knobs[2] & 3);
    Check(font.GetTextureWidth() <= 4096 && font.GetTextureHeight() <= 4096);
    for (const CharacterInfo& record : font.GetCharacterRects()) {
        Check(record.uv.x >= 0.0f && record.uv.x + record.uv.width <= 1.0f + 1e-5f);
        Check(record.uv.y <= 1.0f + 1e-5f && record.uv.y + record.uv.height >= -1e-5f);
    }
    Rectf vert, uv;
    bool flipped = false;
    font.GetCharacterRenderInfo('A', 0, 0, vert, uv, flipped);
    return made;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTextureClassCallbacks, RegisterTextClasses);
    static const bool initialized = (Font::InitializeClass(), GetGpuCaps().maxTextureSize = 4096, true);
    (void)initialized;
    for (size_t i = 0; i < 3; ++i)
        g_Knobs[i] = i < size ? data[i] : 0;

    Font* font = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    font->Reset();
    font->SetFontSize(16);
    font->SetFontNames(FontNameList{EngineString("Fuzzed")});
    font->SetFontData(reinterpret_cast<const char*>(data), size);
    if (Texture2D* made = Request(*font))
        DeleteObject(made);
    DeleteObject(font);

    ReadObjectInBothByteOrders<Font>(Font::kClassID, data, size, [](Font& stored) {
        if (Texture2D* made = Request(stored)) {
            stored.SetTexture(nullptr);
            DeleteObject(made);
        }
    });
    return 0;
}
