#include "Runtime/Text/Scripting/TextScriptBindings.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/Scripting/TextScriptingClasses.h"
#include "Runtime/Text/TextGeneratorData.h"

#include <cstring>

namespace {
TextGeneratorData* PeekData(MonoObject* self)
{
    MonoClassField* field = GetTextScriptingClasses().textGeneratorPointer;
    TextGeneratorData* data = nullptr;
    if (self && field)
        Mono().mono_field_get_value(self, field, &data);
    return data;
}

void StoreData(MonoObject* self, TextGeneratorData* data)
{
    if (MonoClassField* field = GetTextScriptingClasses().textGeneratorPointer)
        Mono().mono_field_set_value(self, field, &data);
}

// A disposed or never initialised generator holds no record.
TextGeneratorData& Data(MonoObject* self)
{
    return ScriptingHandleRef(PeekData(self));
}

void Init(MonoObject* self)
{
    if (!self)
        RaiseNullException();
    // Without the managed pointer field there is nowhere to keep a record: every later call raises "GetRef".
    if (GetTextScriptingClasses().textGeneratorPointer)
        StoreData(self, NewWithLabel<TextGeneratorData>(kMemFont));
}

// Also the finalizer's call, on the runtime's finalizer thread and while a domain unloads: the field is found
// from the object itself, never through the class cache, which belongs to the main thread.
void Dispose_cpp(MonoObject* self)
{
    MonoClass* klass = self ? Mono().mono_object_get_class(self) : nullptr;
    MonoClassField* field = klass ? Mono().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
    if (!field)
        return;
    TextGeneratorData* data = nullptr;
    Mono().mono_field_get_value(self, field, &data);
    if (!data)
        return;
    TextGeneratorData* none = nullptr;
    Mono().mono_field_set_value(self, field, &none);
    DeleteWithLabel(data, kMemFont);
}

int32_t INTERNAL_CALL_Populate_Internal_cpp(MonoObject* self, MonoString* text, MonoObject* font, const float* color,
                                            int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style,
                                            int32_t richText, int32_t bestFit, int32_t bestFitMinSize,
                                            int32_t bestFitMaxSize, int32_t heightMode, int32_t widthMode,
                                            int32_t fitExtentsToText, int32_t anchor, float extentsX, float extentsY,
                                            float pivotX, float pivotY, int32_t generateOutsideExtents,
                                            int32_t alignByGlyphBounds)
{
    TextGeneratorData& data = Data(self);
    TextPopulateSettings settings;
    if (color)
        settings.color = ColorRGBAf(color[0], color[1], color[2], color[3]);
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = style;
    settings.richText = ScriptingBoolArg(richText);
    settings.bestFit = ScriptingBoolArg(bestFit);
    settings.bestFitMinSize = bestFitMinSize;
    settings.bestFitMaxSize = bestFitMaxSize;
    settings.heightMode = heightMode;
    settings.widthMode = widthMode;
    settings.fitExtentsToText = ScriptingBoolArg(fitExtentsToText);
    settings.anchor = anchor;
    settings.extentsX = extentsX;
    settings.extentsY = extentsY;
    settings.pivotX = pivotX;
    settings.pivotY = pivotY;
    settings.generateOutsideExtents = ScriptingBoolArg(generateOutsideExtents);
    settings.alignByGlyphBounds = ScriptingBoolArg(alignByGlyphBounds);
    Object* native = font ? ScriptingObjectGetCachedPtr(font) : nullptr;
    Font* nativeFont = native && native->GetClassID() == Font::kClassID ? static_cast<Font*>(native) : nullptr;
    const EngineString utf8 = ScriptingStringArg(text).ToUTF8();
    return ScriptingBool(PopulateTextGenerator(data, utf8.c_str(), nativeFont, settings));
}

void INTERNAL_get_rectExtents(MonoObject* self, Rectf* rect)
{
    const TextGeneratorData& data = Data(self);
    if (rect)
        *rect = Rectf(0.0f, 0.0f, data.width, data.height);
}

int32_t get_vertexCount(MonoObject* self)
{
    const TextGeneratorData& data = Data(self);
    return data.populated ? data.vertexCount : 0;
}

int32_t get_characterCount(MonoObject* self)
{
    const TextGeneratorData& data = Data(self);
    return data.populated ? int32_t(data.characters.size()) : 0;
}

int32_t get_lineCount(MonoObject* self)
{
    const TextGeneratorData& data = Data(self);
    return data.populated ? int32_t(data.lines.size()) : 0;
}

int32_t get_fontSizeUsedForBestFit(MonoObject* self)
{
    return Data(self).fontSizeUsedForBestFit;
}

// Copies the records into the list, growing its backing array when it is too short; enumerators of the old
// contents fail afterwards (the version moves on).
template <typename Record> void FillList(MonoObject* list, MonoClass* recordClass, const dynamic_array<Record>& records)
{
    if (!list)
        RaiseArgumentException("The results list cannot be null");
    if (!recordClass)
        return;
    // The call takes any object: only a List of the record type is written.
    ScriptListFields fields = OpenScriptList(list, recordClass);
    const size_t count = records.size();
    uint8_t* elements = ResizeScriptList(fields, recordClass, count);
    if (elements && count)
        std::memcpy(elements, records.data(), count * sizeof(Record));
}

template <typename Record> MonoArray* NewArray(MonoClass* recordClass, const Record* records, size_t count)
{
    MonoArray* array = NewScriptingArray(recordClass, count);
    if (array && count)
        std::memcpy(ScriptingArrayElements(array), records, count * sizeof(Record));
    return array;
}

void GetVerticesInternal(MonoObject* self, MonoObject* list)
{
    const TextGeneratorData& data = Data(self);
    FillList(list, GetTextScriptingClasses().uiVertex, data.vertices);
}

void GetCharactersInternal(MonoObject* self, MonoObject* list)
{
    const TextGeneratorData& data = Data(self);
    FillList(list, GetTextScriptingClasses().uiCharInfo, data.characters);
}

void GetLinesInternal(MonoObject* self, MonoObject* list)
{
    const TextGeneratorData& data = Data(self);
    FillList(list, GetTextScriptingClasses().uiLineInfo, data.lines);
}

MonoArray* GetVerticesArray(MonoObject* self)
{
    const TextGeneratorData& data = Data(self);
    const size_t count = data.populated ? size_t(data.vertexCount) : 0;
    return NewArray(GetTextScriptingClasses().uiVertex, data.vertices.data(), count);
}

MonoArray* GetCharactersArray(MonoObject* self)
{
    const TextGeneratorData& data = Data(self);
    return NewArray(GetTextScriptingClasses().uiCharInfo, data.characters.data(),
                    data.populated ? data.characters.size() : 0);
}

MonoArray* GetLinesArray(MonoObject* self)
{
    const TextGeneratorData& data = Data(self);
    return NewArray(GetTextScriptingClasses().uiLineInfo, data.lines.data(), data.populated ? data.lines.size() : 0);
}

const char* const kTextGeneratorNames[] = {
    "OrbelEngine.TextGenerator::Init",
    "OrbelEngine.TextGenerator::Dispose_cpp",
    "OrbelEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
    "OrbelEngine.TextGenerator::INTERNAL_get_rectExtents",
    "OrbelEngine.TextGenerator::get_vertexCount",
    "OrbelEngine.TextGenerator::get_characterCount",
    "OrbelEngine.TextGenerator::get_lineCount",
    "OrbelEngine.TextGenerator::get_fontSizeUsedForBestFit",
    "OrbelEngine.TextGenerator::GetVerticesInternal",
    "OrbelEngine.TextGenerator::GetCharactersInternal",
    "OrbelEngine.TextGenerator::GetLinesInternal",
    "OrbelEngine.TextGenerator::GetVerticesArray",
    "OrbelEngine.TextGenerator::GetCharactersArray",
    "OrbelEngine.TextGenerator::GetLinesArray",
    nullptr,
};

const void* const kTextGeneratorFunctions[] = {
    InternalCallEntry(&Init),
    InternalCallEntry(&Dispose_cpp),
    InternalCallEntry(&INTERNAL_CALL_Populate_Internal_cpp),
    InternalCallEntry(&INTERNAL_get_rectExtents),
    InternalCallEntry(&get_vertexCount),
    InternalCallEntry(&get_characterCount),
    InternalCallEntry(&get_lineCount),
    InternalCallEntry(&get_fontSizeUsedForBestFit),
    InternalCallEntry(&GetVerticesInternal),
    InternalCallEntry(&GetCharactersInternal),
    InternalCallEntry(&GetLinesInternal),
    InternalCallEntry(&GetVerticesArray),
    InternalCallEntry(&GetCharactersArray),
    InternalCallEntry(&GetLinesArray),
};
static_assert(sizeof(kTextGeneratorNames) / sizeof(kTextGeneratorNames[0]) ==
                  sizeof(kTextGeneratorFunctions) / sizeof(kTextGeneratorFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterTextGeneratorScriptBindings()
{
    RegisterInternalCallFamily(kTextGeneratorNames, kTextGeneratorFunctions);
}
