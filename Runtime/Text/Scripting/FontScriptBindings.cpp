#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/Scripting/TextScriptBindings.h"
#include "Runtime/Text/Scripting/TextScriptingClasses.h"
#include "Runtime/Text/TextModule.h"

#include <cstddef>
#include <cstring>
#include <string>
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

MonoArray* NewStringArray(const FontNameList& names)
{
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

FontNameList StringArrayToList(MonoArray* names)
{
    FontNameList list;
    const size_t count = names ? ScriptingArrayLength(names) : 0;
    for (size_t index = 0; index < count; ++index) {
        MonoString* name =
            *reinterpret_cast<MonoString**>(Mono().mono_array_addr_with_size(names, sizeof(MonoObject*), index));
        list.push_back(ScriptingStringArg(name).ToUTF8());
    }
    return list;
}

MonoArray* GetOSInstalledFontNames_Binding()
{
    FontNameList names;
    GetOSInstalledFontNames(names);
    return NewStringArray(names);
}

void Internal_CreateDynamicFont(MonoObject* self, MonoArray* names, int32_t size)
{
    const FontNameList list = StringArrayToList(names);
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

void Internal_CreateFont(MonoObject* self, MonoString* name)
{
    auto* font = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!font)
        return;
    Object::IssueInstanceID(font);
    font->Reset();
    font->AwakeAfterLoad(0);
    font->SetName(ScriptingStringArg(name).ToUTF8().c_str());
    if (self)
        AttachScriptingWrapper(self, font);
}

MonoObject* get_material(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Font>(self).GetDefaultMaterial().Resolve());
}

void set_material(MonoObject* self, MonoObject* material)
{
    Font& font = ScriptingThis<Font>(self);
    Object* native = material ? ScriptingObjectGetCachedPtr(material) : nullptr;
    font.SetDefaultMaterial(native && IsDerivedFrom(*native, Material::kClassID) ? static_cast<Material*>(native)
                                                                                 : nullptr);
}

int32_t HasCharacter_Binding(MonoObject* self, uint16_t character)
{
    return ScriptingBool(ScriptingThis<Font>(self).HasCharacter(character, 0, 0));
}

MonoArray* get_fontNames(MonoObject* self)
{
    return NewStringArray(ScriptingThis<Font>(self).GetFontNames());
}

void set_fontNames(MonoObject* self, MonoArray* names)
{
    Font& font = ScriptingThis<Font>(self);
    font.SetFontNames(StringArrayToList(names));
}

// Records cross field by field at the managed class's offsets; the last-used frame stays native.
MonoArray* get_characterInfo(MonoObject* self)
{
    Font& font = ScriptingThis<Font>(self);
    const ScriptCharacterInfoLayout& layout = GetTextScriptingClasses().characterInfoLayout;
    const dynamic_array<CharacterInfo>& records = font.GetCharacterRects();
    MonoArray* array = NewScriptingArray(GetTextScriptingClasses().characterInfo, layout.usable ? records.size() : 0);
    if (array)
        WriteScriptCharacterInfos(records, layout, ScriptingArrayElements(array));
    return array;
}

void set_characterInfo(MonoObject* self, MonoArray* infos)
{
    Font& font = ScriptingThis<Font>(self);
    const ScriptCharacterInfoLayout& layout = GetTextScriptingClasses().characterInfoLayout;
    if (!layout.usable)
        return;
    dynamic_array<CharacterInfo> records(kMemFont);
    ReadScriptCharacterInfos(infos ? ScriptingArrayElements(infos) : nullptr, infos ? ScriptingArrayLength(infos) : 0,
                             layout, records);
    font.CharacterRects().swap(records);
    font.CacheRects();
}

int32_t get_ascent(MonoObject* self)
{
    // Truncated; NaN and values past the int range do not reach a plain conversion.
    return StoredFontSizeToInt(ScriptingThis<Font>(self).GetAscent());
}

int32_t get_lineHeight(MonoObject* self)
{
    return StoredFontSizeToInt(ScriptingThis<Font>(self).GetLineSpacing());
}

int32_t get_fontSize(MonoObject* self)
{
    return ScriptingThis<Font>(self).GetFontSize();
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
    "OrbelEngine.Font::Internal_CreateFont",
    "OrbelEngine.Font::get_material",
    "OrbelEngine.Font::set_material",
    "OrbelEngine.Font::HasCharacter",
    "OrbelEngine.Font::get_fontNames",
    "OrbelEngine.Font::set_fontNames",
    "OrbelEngine.Font::get_characterInfo",
    "OrbelEngine.Font::set_characterInfo",
    "OrbelEngine.Font::get_ascent",
    "OrbelEngine.Font::get_lineHeight",
    "OrbelEngine.Font::get_fontSize",
    nullptr,
};

const void* const kFontFunctions[] = {
    InternalCallEntry(&GetOSInstalledFontNames_Binding),
    InternalCallEntry(&Internal_CreateDynamicFont),
    InternalCallEntry(&RequestCharactersInTexture_Binding),
    InternalCallEntry(&GetCharacterInfo_Binding),
    InternalCallEntry(&get_dynamic),
    InternalCallEntry(&Internal_CreateFont),
    InternalCallEntry(&get_material),
    InternalCallEntry(&set_material),
    InternalCallEntry(&HasCharacter_Binding),
    InternalCallEntry(&get_fontNames),
    InternalCallEntry(&set_fontNames),
    InternalCallEntry(&get_characterInfo),
    InternalCallEntry(&set_characterInfo),
    InternalCallEntry(&get_ascent),
    InternalCallEntry(&get_lineHeight),
    InternalCallEntry(&get_fontSize),
};
static_assert(sizeof(kFontNames) / sizeof(kFontNames[0]) == sizeof(kFontFunctions) / sizeof(kFontFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterFontScriptBindings()
{
    RegisterInternalCallFamily(kFontNames, kFontFunctions);
    SetFontTextureRebuiltHook(&InvokeTextureRebuilt);
}
