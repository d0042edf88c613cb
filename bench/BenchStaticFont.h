#pragma once

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Text/Font.h"

// Printable ASCII with advances from 4 to 13, a quad 0.6 of the advance wide, and a few kerning pairs.
inline Font* MakeBenchStaticFont()
{
    Font* font = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    font->Reset();
    font->SetMetrics(16, 12.0f, 19.0f);
    for (unsigned code = 32; code < 127; ++code) {
        CharacterInfo glyph;
        glyph.index = code;
        glyph.advance = float(4 + code % 10);
        glyph.vert = Rectf(0.5f, 12.0f, glyph.advance * 0.6f, -14.0f);
        glyph.uv = Rectf(float(code % 16) / 16.0f, float(code / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
        font->CharacterRects().push_back(glyph);
    }
    for (uint16_t first : {'A', 'T', 'V', 'W', 'Y'})
        for (uint16_t second : {'a', 'e', 'o'})
            font->KerningValues().push_back(KerningValue{{first, second}, -1.0f});
    font->AwakeAfterLoad(0);
    return font;
}
