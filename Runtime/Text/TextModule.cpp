#include "Runtime/Text/TextModule.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Components/TextComponentFont.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FreeTypeMemory.h"
#include "Runtime/Text/Scripting/TextScriptBindings.h"

namespace {
FT_Library g_FontLibrary = nullptr;
bool g_FontLibraryCreated = false;
int g_FontLibraryGeneration = 0;
void (*g_TextMeshRebuildHook)() = nullptr;
void (*g_FontTextureRebuiltHook)(Font&) = nullptr;

class TextRenderingModule final : public TextRenderingInterface
{
public:
    CachedText* GetGenerator(const uint16_t* text, int length, Font* font, int anchor, int alignment, float wrapWidth,
                             float tabSize, float lineSpacing, bool richText, bool pixelCorrect, PackedColor32 color,
                             float pixelGridScale, int fontSize, int fontStyle) override
    {
        CachedTextRequest request;
        request.text = text;
        request.length = length;
        request.font = font;
        request.anchor = anchor;
        request.alignment = alignment;
        request.wrapWidth = wrapWidth;
        request.tabSize = tabSize;
        request.lineSpacing = lineSpacing;
        request.richText = richText;
        request.pixelCorrect = pixelCorrect;
        request.color = color;
        request.pixelGridScale = pixelGridScale;
        request.fontSize = fontSize;
        request.fontStyle = fontStyle;
        return GetCachedText(request);
    }
    Vector2f GetCursorPosition(const CachedText& text, const Rectf& rect, int index) override
    {
        return text.GetCursorPosition(rect, index);
    }
    int GetCursorIndex(const CachedText& text, const Rectf& rect, const Vector2f& point) override
    {
        return text.GetCursorIndex(rect, point);
    }
    void FlushCachedTexts() override { ::FlushCachedTexts(); }
    int GetCharacterCountThatFits(Font& font, const uint16_t* text, int length, float width, int fontSize,
                                  int style) override
    {
        return font.GetCharacterCountThatFits(text, length, width, fontSize, style);
    }
};

void RegisterTextModuleCallbacks()
{
    AppendModuleCallbacks({&InitializeTextRenderingModule, [](void*) { RegisterTextClasses(); },
                           &RegisterTextInternalCalls, &CleanupTextRenderingModule});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_TextModule;
ModuleCallbackRegistrar g_TextModule(kModuleTextRendering, &RegisterTextModuleCallbacks);

void RegisterTextClasses()
{
    RegisterClassCallbacks(Font::kClassID, &Font::RegisterClass, &Font::InitializeClass, nullptr, &Font::CleanupClass);
    RegisterClassCallbacks(GUIText::kClassID, &GUIText::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TextMesh::kClassID, &TextMesh::RegisterClass, &TextMesh::InitializeClass, nullptr,
                           &TextMesh::CleanupClass);
}

void RegisterTextInternalCalls()
{
    RegisterTextGeneratorScriptBindings();
    RegisterFontScriptBindings();
    RegisterTextComponentScriptBindings();
}

void InitializeTextRenderingModule()
{
    PublishModuleInterface<TextRenderingModule>(&SetTextRenderingInterface, kMemFont);
    InitializeCachedTexts();
}

void CleanupTextRenderingModule()
{
    CleanupCachedTexts();
    ForgetDefaultTextComponentFont();
    WithdrawModuleInterface(&GetTextRenderingInterface, &SetTextRenderingInterface, kMemFont);
}

void InitializeFontLibrary()
{
    ++g_FontLibraryGeneration;
    if (CreateFreeTypeLibrary(&g_FontLibrary, MakeFreeTypeMemoryRecord()) != 0) {
        ORBEL_ERROR("Could not initialize FreeType");
        g_FontLibrary = nullptr;
    }
    g_FontLibraryCreated = true;
}

void CleanupFontLibrary()
{
    if (!g_FontLibraryCreated)
        return;
    ReleaseFreeTypeLibrary(g_FontLibrary);
    ++g_FontLibraryGeneration;
    g_FontLibrary = nullptr;
    g_FontLibraryCreated = false;
}

FT_LibraryRec_* GetFontLibrary()
{
    return g_FontLibrary;
}

int GetFontLibraryGeneration()
{
    return g_FontLibraryGeneration;
}

void SetTextMeshRebuildHook(void (*hook)())
{
    g_TextMeshRebuildHook = hook;
}

void NotifyTextMeshesOfFontRebuild()
{
    if (g_TextMeshRebuildHook)
        g_TextMeshRebuildHook();
}

void SetFontTextureRebuiltHook(void (*hook)(Font& font))
{
    g_FontTextureRebuiltHook = hook;
}

void NotifyFontTextureRebuilt(Font& font)
{
    if (g_FontTextureRebuiltHook)
        g_FontTextureRebuiltHook(font);
}
