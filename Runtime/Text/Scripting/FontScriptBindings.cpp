#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/Scripting/TextScriptBindings.h"
#include "Runtime/Text/Scripting/TextScriptingClasses.h"
#include "Runtime/Text/TextModule.h"

#include <cstddef>
#include <vector>

namespace {
// The managed CharacterInfo (52 bytes): the native record's fields without the last-used frame.
struct ScriptCharacterInfo
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float advance;
    int32_t size;
    int32_t style;
    uint8_t flipped;
};
static_assert(offsetof(ScriptCharacterInfo, flipped) == 48, "the managed record's layout");

MonoArray* GetOSInstalledFontNames_Binding()
{
    FontNameList names;
    GetOSInstalledFontNames(names);
    MonoEntryPoints& mono = Mono();
    MonoArray* array = mono.mono_array_new(mono.mono_domain_get(), mono.mono_get_string_class(), names.size());
    if (!array)
        return nullptr;
    for (size_t index = 0; index < names.size(); ++index)
        mono.mono_gc_wbarrier_generic_store(
            mono.mono_array_addr_with_size(array, sizeof(MonoObject*), index),
            reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8WithLength(names[index].data(), names[index].size())));
    return array;
}

void Internal_CreateDynamicFont(MonoObject* self, MonoArray* names, int32_t size)
{
    FontNameList list;
    const size_t count = names ? ScriptingArrayLength(names) : 0;
    for (size_t index = 0; index < count; ++index) {
        MonoString* name =
            *reinterpret_cast<MonoString**>(Mono().mono_array_addr_with_size(names, sizeof(MonoObject*), index));
        list.push_back(ScriptingStringArg(name).ToUTF8());
    }
    if (Font* font = CreateDynamicFontFromOSFont(list, size))
        AttachScriptingWrapper(self, font);
}

void RequestCharactersInTexture_Binding(MonoObject* self, MonoString* characters, int32_t size, int32_t style)
{
    Font& font = ScriptingThis<Font>(self);
    std::vector<uint16_t> text;
    DecodeUTF8ToUTF16(ScriptingStringArg(characters).ToUTF8(), [&](char16_t unit) { text.push_back(unit); });
    font.RequestCharactersInTexture(text.data(), int(text.size()), size, 1.0f, style);
}

int32_t GetCharacterInfo_Binding(MonoObject* self, uint16_t character, ScriptCharacterInfo* info, int32_t size,
                                 int32_t style)
{
    Font& font = ScriptingThis<Font>(self);
    if (!info || !font.HasCharacterInTexture(character, size, style))
        return ScriptingBool(false);
    bool flipped = false;
    info->index = character;
    info->size = size;
    info->style = style;
    font.GetCharacterRenderInfo(character, size, style, info->vert, info->uv, flipped);
    info->advance = font.GetCharacterAdvance(character, size, style);
    info->flipped = flipped ? 1 : 0;
    return ScriptingBool(true);
}

int32_t get_dynamic(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Font>(self).IsDynamic());
}

// Scripts hear of a rebuilt texture through the managed Font class.
void InvokeTextureRebuilt(Font& font)
{
    MonoMethod* method = GetTextScriptingClasses().invokeTextureRebuilt;
    MonoObject* managed = method ? ScriptingWrapperFor(&font) : nullptr;
    if (!managed)
        return;
    void* arguments[] = {managed};
    MonoObject* exception = nullptr;
    Mono().mono_runtime_invoke(method, nullptr, arguments, &exception);
}

const char* const kFontNames[] = {
    "OrbelEngine.Font::GetOSInstalledFontNames",
    "OrbelEngine.Font::Internal_CreateDynamicFont",
    "OrbelEngine.Font::RequestCharactersInTexture",
    "OrbelEngine.Font::GetCharacterInfo",
    "OrbelEngine.Font::get_dynamic",
    nullptr,
};

const void* const kFontFunctions[] = {
    InternalCallEntry(&GetOSInstalledFontNames_Binding),
    InternalCallEntry(&Internal_CreateDynamicFont),
    InternalCallEntry(&RequestCharactersInTexture_Binding),
    InternalCallEntry(&GetCharacterInfo_Binding),
    InternalCallEntry(&get_dynamic),
};
static_assert(sizeof(kFontNames) / sizeof(kFontNames[0]) == sizeof(kFontFunctions) / sizeof(kFontFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterFontScriptBindings()
{
    RegisterInternalCallFamily(kFontNames, kFontFunctions);
    SetFontTextureRebuiltHook(&InvokeTextureRebuilt);
}
