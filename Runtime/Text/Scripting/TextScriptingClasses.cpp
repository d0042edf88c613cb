#include "Runtime/Text/Scripting/TextScriptingClasses.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Text/TextRecords.h"

#include <iterator>
#include <new>
#include <string>

namespace {
TextScriptingClasses* g_TextScriptingClasses = nullptr;
bool g_TextCacheRegistered = false;

MonoClass* RequiredClass(const char* name)
{
    return GetScriptingClassOrError(kEngineAssemblyName, "OrbelEngine", name);
}

// The managed record must be exactly as wide as the native one that is copied into its arrays.
MonoClass* RecordClass(const char* name, size_t nativeSize)
{
    MonoClass* klass = RequiredClass(name);
    if (!klass)
        return nullptr;
    const int32_t size = Mono().mono_class_array_element_size(klass);
    if (size != int32_t(nativeSize)) {
        const std::string message = std::string("The managed ") + name + " is " + std::to_string(size) +
                                    " bytes, the native record " + std::to_string(nativeSize) +
                                    ": its values are not copied";
        ORBEL_ERROR(message.c_str());
        return nullptr;
    }
    return klass;
}
// The managed CharacterInfo's field offsets within an unboxed element, each checked to fit.
void FillCharacterInfoLayout(TextScriptingClasses& classes)
{
    MonoClass* klass = classes.characterInfo;
    if (!klass)
        return;
    ScriptCharacterInfoLayout& layout = classes.characterInfoLayout;
    const char* const names[] = {"index", "uv", "vert", "width", "size", "style", "flipped"};
    layout.size = Mono().mono_class_array_element_size(klass);
    for (size_t i = 0; i < std::size(names); ++i) {
        MonoClassField* field = Mono().mono_class_get_field_from_name(klass, names[i]);
        layout.offsets[i] = field ? int32_t(Mono().mono_field_get_offset(field)) - int32_t(2 * sizeof(void*)) : -1;
    }
    CheckScriptCharacterInfoLayout(layout);
}
} // namespace

void FillTextScriptingClasses()
{
    ClearTextScriptingClasses();
    void* memory = AllocateWithOptions(sizeof(TextScriptingClasses), 16, kMemScriptManager, kMemoryOptionsNone,
                                       __FILE__, __LINE__);
    TextScriptingClasses* classes = new (memory) TextScriptingClasses();
    classes->characterInfo = RequiredClass("CharacterInfo");
    FillCharacterInfoLayout(*classes);
    classes->textGenerator = RequiredClass("TextGenerator");
    classes->uiCharInfo = RecordClass("UICharInfo", sizeof(UICharInfo));
    classes->uiLineInfo = RecordClass("UILineInfo", sizeof(UILineInfo));
    classes->uiVertex = RecordClass("UIVertex", sizeof(UIVertex));
    if (MonoClass* font = RequiredClass("Font"))
        classes->invokeTextureRebuilt = Mono().mono_class_get_method_from_name(font, "InvokeTextureRebuilt_Internal", 1);
    if (classes->textGenerator)
        classes->textGeneratorPointer = Mono().mono_class_get_field_from_name(classes->textGenerator, "m_Ptr");
    g_TextScriptingClasses = classes;
}

void ClearTextScriptingClasses()
{
    if (!g_TextScriptingClasses)
        return;
    FreeWithLabel(g_TextScriptingClasses, kMemScriptManager);
    g_TextScriptingClasses = nullptr;
}

const TextScriptingClasses& GetTextScriptingClasses()
{
    if (!g_TextScriptingClasses) {
        FillTextScriptingClasses();
        if (!g_TextCacheRegistered)
            RegisterScriptingCache(&FillTextScriptingClasses, &ClearTextScriptingClasses);
        g_TextCacheRegistered = true;
    }
    return *g_TextScriptingClasses;
}
