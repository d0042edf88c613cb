// Takes arbitrary bytes as a dynamic font's data, and as a stored font (both byte orders) made dynamic, then
// requests mixed text at sizes 0-500 and pixel-grid scales 0.5-4: FreeType parses the bytes, our code packs what
// it renders. No crash, the texture stays at most 4096 texels a side, every record's uv stays inside it.
#include "fuzz/FuzzSupport.h"

#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

uint8_t g_Knobs[4] = {};

// Returns the texture it made for the font, for the caller to delete.
Texture2D* Request(Font& font)
{
    font.SetConvertCase(Font::kDynamicConvertCase);
    Texture2D* made = nullptr;
    if (!font.GetTexture()) {
        made =
            static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        font.SetTexture(made);
    }
    font.AwakeAfterLoad(0);
    static const uint16_t text[] = {'A', 'g', ' ', '\t', 0xC4, 0x4E2D, '@', 'W', 0xFFFF, 'q', 0x1F, 'm'};
    const int sizes[] = {0, int(g_Knobs[0]) * 2, 500, 1 + g_Knobs[1] % 40};
    const float scales[] = {0.5f, 1.0f, 1.0f + float(g_Knobs[2] % 4) * 0.75f, 4.0f};
    for (int size : sizes)
        for (float scale : scales)
            font.RequestCharactersInTexture(text, 12, size, scale, g_Knobs[3] & 3);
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
    for (size_t i = 0; i < 4; ++i)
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
