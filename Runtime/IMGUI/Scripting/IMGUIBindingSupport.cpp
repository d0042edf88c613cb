#include "Runtime/IMGUI/Scripting/IMGUIBindingSupport.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/Scripting/GUIStyleRegistry.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace {
enum ContentFieldIndex
{
    kContentText,
    kContentImage,
    kContentTooltip,
    kContentStamp,
    kContentFieldCount,
};

MonoClass* g_ContentClass = nullptr;
MonoClassField* g_ContentFields[kContentFieldCount] = {};

// The fields of the last content class seen, looked up again when another class (a script's subclass) comes; a
// missing field leaves out untouched.
void ReadContentField(MonoObject* object, ContentFieldIndex index, void* out)
{
    static const char* const kNames[] = {"m_Text", "m_Image", "m_Tooltip", "m_Stamp"};
    MonoClass* klass = Mono().mono_object_get_class(object);
    if (klass != g_ContentClass) {
        for (int i = 0; i < kContentFieldCount; ++i)
            g_ContentFields[i] = Mono().mono_class_get_field_from_name(klass, kNames[i]);
        g_ContentClass = klass;
    }
    if (MonoClassField* field = g_ContentFields[index])
        Mono().mono_field_get_value(object, field, out);
}

MonoObject* ContentField(MonoObject* object, ContentFieldIndex index)
{
    MonoObject* value = nullptr;
    ReadContentField(object, index, &value);
    return value;
}

// 0 (never a stamp) for null content.
int64_t ContentStamp(MonoObject* content)
{
    int64_t stamp = 0;
    if (content)
        ReadContentField(content, kContentStamp, &stamp);
    return stamp;
}

void ToUTF16(MonoObject* string, std::u16string& out)
{
    out.clear();
    if (!string)
        return;
    const EngineString utf8 = ScriptingStringArg(reinterpret_cast<MonoString*>(string)).ToUTF8();
    DecodeUTF8ToUTF16(std::string_view(utf8.c_str(), utf8.size()),
                      [&](uint16_t unit) { out.push_back(char16_t(unit)); });
}

void ConvertContent(MonoObject* content, GUIContent& buffer)
{
    buffer.text.clear();
    buffer.tooltip.clear();
    buffer.image = 0;
    if (!content) {
        ReportMessage("GUIContent is null. Use GUIContent.none.", 0, "", __LINE__, kReportWarning, 0);
        return;
    }
    ToUTF16(ContentField(content, kContentText), buffer.text);
    Object* image = ScriptingObjectGetCachedPtr(ContentField(content, kContentImage));
    buffer.image = image ? image->GetInstanceID() : 0;
    ToUTF16(ContentField(content, kContentTooltip), buffer.tooltip);
}
} // namespace

GUIContent& GUIContentFromManaged(MonoObject* content)
{
    static GUIContent buffer;
    ConvertContent(content, buffer);
    return buffer;
}

GUIContent& PrefixLabelContentFromManaged(MonoObject* content)
{
    static GUIContent buffer;
    ConvertContent(content, buffer);
    return buffer;
}

int64_t GUIContentStamp(MonoObject* content)
{
    return ContentStamp(content);
}

void ForgetGUIContentFields()
{
    g_ContentClass = nullptr;
    for (MonoClassField*& field : g_ContentFields)
        field = nullptr;
}

MonoString* ManagedStringFromUTF16(const std::u16string& text)
{
    return ScriptingStringFromUTF16(reinterpret_cast<const uint16_t*>(text.data()), uint32_t(text.size()));
}

GUIDisplayState& ScriptGUIState()
{
    GUIDisplayState* state = FindCurrentGUIDisplayState();
    if (!state)
        RaiseInvalidOperationException("The GUI is not running");
    return *state;
}

GUIStyle& ScriptGUIStyleRef(MonoObject* style)
{
    return ScriptingHandleRef(style ? GetWrappedNative<GUIStyle>(style) : nullptr);
}
