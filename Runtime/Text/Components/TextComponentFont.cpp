#include "Runtime/Text/Components/TextComponentFont.h"

#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Text/Font.h"

namespace {
bool g_DefaultFontLookedUp = false;
PPtr<Font> g_DefaultFont;
} // namespace

Font* GetDefaultTextComponentFont(bool* firstLookup)
{
    if (firstLookup)
        *firstLookup = !g_DefaultFontLookedUp;
    if (!g_DefaultFontLookedUp) {
        g_DefaultFontLookedUp = true;
        BuiltinResourceManager& builtins = GetBuiltinResourceManager();
        if (builtins.IsRegistered() && builtins.GetResourceInstanceID(Font::kClassID, "Arial.ttf") != 0)
            g_DefaultFont = static_cast<Font*>(builtins.GetResource(Font::kClassID, "Arial.ttf"));
    }
    return g_DefaultFont.Resolve();
}

void ForgetDefaultTextComponentFont()
{
    g_DefaultFontLookedUp = false;
    g_DefaultFont = PPtr<Font>();
}

void ConvertTextToUTF16(std::string_view text, std::vector<uint16_t>& out)
{
    out.clear();
    DecodeUTF8ToUTF16(text, [&](char16_t unit) { out.push_back(uint16_t(unit)); });
}
