#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/Scripting/GUIStyleRegistry.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <mutex>
#include <set>

namespace {
std::mutex g_StyleRegistryLock;
std::set<GUIStyle*>& LiveStyles()
{
    static std::set<GUIStyle*> styles;
    return styles;
}
std::set<GUIStyleState*>& ScriptStates()
{
    static std::set<GUIStyleState*> states;
    return states;
}
// The styles scripts made and own until their finalizer, or the module's clean-up, frees them.
std::set<GUIStyle*>& ScriptOwnedStyles()
{
    static std::set<GUIStyle*> styles;
    return styles;
}
} // namespace

void AdoptScriptGUIStyle(GUIStyle* style)
{
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    LiveStyles().insert(style);
    ScriptOwnedStyles().insert(style);
}

void ReleaseScriptGUIStyle(GUIStyle* style)
{
    {
        std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
        if (ScriptOwnedStyles().erase(style) == 0)
            return;
        LiveStyles().erase(style);
    }
    DeleteWithLabel(style, kMemEditorGui);
}

void ReleaseAllScriptGUIStyles()
{
    std::set<GUIStyle*> owned;
    {
        std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
        owned.swap(ScriptOwnedStyles());
        for (GUIStyle* style : owned)
            LiveStyles().erase(style);
    }
    for (GUIStyle* style : owned)
        DeleteWithLabel(style, kMemEditorGui);
}

void AddLiveGUIStyle(GUIStyle* style)
{
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    LiveStyles().insert(style);
}

void RemoveLiveGUIStyle(GUIStyle* style)
{
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    LiveStyles().erase(style);
}

GUIStyleState* MakeScriptGUIStyleState()
{
    GUIStyleState* state = NewWithLabel<GUIStyleState>(kMemEditorGui);
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    ScriptStates().insert(state);
    return state;
}

void ReleaseScriptGUIStyleState(GUIStyleState* state)
{
    {
        std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
        if (ScriptStates().erase(state) == 0)
            return;
    }
    DeleteWithLabel(state, kMemEditorGui);
}

bool IsLiveGUIStyleState(const GUIStyleState* state)
{
    std::lock_guard<std::mutex> lock(g_StyleRegistryLock);
    if (ScriptStates().count(const_cast<GUIStyleState*>(state)))
        return true;
    for (GUIStyle* style : LiveStyles())
        for (int index = 0; index < GUIStyle::kStateCount; ++index)
            if (style->GetStyleState(index) == state)
                return true;
    return false;
}

// The internal calls of GUIContent's users, GUIStyleState and the style's state, offset and size calls. Raising
// unwinds past this frame, so nothing with a destructor is alive when a binding raises.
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

// The general conversion buffer: each conversion overwrites it.
GUIContent& ContentFromManaged(MonoObject* content)
{
    static GUIContent buffer;
    buffer.text.clear();
    buffer.tooltip.clear();
    buffer.image = 0;
    if (!content) {
        ReportMessage("GUIContent is null. Use GUIContent.none.", 0, "", __LINE__, kReportWarning, 0);
        return buffer;
    }
    ToUTF16(ContentField(content, kContentText), buffer.text);
    Object* image = ScriptingObjectGetCachedPtr(ContentField(content, kContentImage));
    buffer.image = image ? image->GetInstanceID() : 0;
    ToUTF16(ContentField(content, kContentTooltip), buffer.tooltip);
    return buffer;
}

GUIDisplayState& ControlState()
{
    GUIDisplayState* state = FindCurrentGUIDisplayState();
    if (!state)
        RaiseInvalidOperationException("The GUI is not running");
    return *state;
}

GUIStyle& StyleRef(MonoObject* style)
{
    return ScriptingHandleRef(style ? GetWrappedNative<GUIStyle>(style) : nullptr);
}

GUIStyleState& StateRef(MonoObject* self)
{
    GUIStyleState* state = self ? GetWrappedNative<GUIStyleState>(self) : nullptr;
    return ScriptingHandleRef(state && IsLiveGUIStyleState(state) ? state : nullptr);
}

void GUI_DoLabel(const Rectf* rect, MonoObject* content, MonoObject* style)
{
    GUIStyle& native = StyleRef(style);
    GUIDisplayState& state = ControlState();
    DoLabel(state, *rect, ContentFromManaged(content), native);
}

uint8_t GUI_DoButton(const Rectf* rect, MonoObject* content, MonoObject* style)
{
    GUIStyle& native = StyleRef(style);
    GUIDisplayState& state = ControlState();
    return DoButton(state, *rect, ContentFromManaged(content), native) ? 1 : 0;
}

uint8_t GUI_DoToggle(const Rectf* rect, int32_t id, uint8_t value, MonoObject* content, MonoObject* style)
{
    GUIStyle& native = StyleRef(style);
    GUIDisplayState& state = ControlState();
    return DoToggle(state, *rect, id, value != 0, ContentFromManaged(content), native) ? 1 : 0;
}

// ---- Windows ----

// A title unchanged since the window's last declaration is not converted again.
void DeclareWindow(int32_t id, const Rectf& rect, MonoObject* function, MonoObject* title, MonoObject* style,
                   MonoObject* skin, bool forceRect, bool modal, Rectf& result)
{
    GUIDisplayState& state = ControlState();
    GUIWindow* window = GUIWindowList::Declare(state, id, rect, function, style, skin, forceRect, modal, result);
    const int64_t stamp = ContentStamp(title);
    if (window && !GUIWindowList::TitleIsStale(*window, stamp))
        return;
    const GUIContent& content = ContentFromManaged(title);
    if (window) {
        window->title = content;
        window->titleStamp = stamp;
    }
}

void GUI_DoWindow(int32_t id, const Rectf* rect, MonoObject* function, MonoObject* title, MonoObject* style,
                  MonoObject* skin, uint8_t forceRect, Rectf* result)
{
    DeclareWindow(id, *rect, function, title, style, skin, forceRect != 0, false, *result);
}

void GUI_DoModalWindow(int32_t id, const Rectf* rect, MonoObject* function, MonoObject* title, MonoObject* style,
                       MonoObject* skin, Rectf* result)
{
    DeclareWindow(id, *rect, function, title, style, skin, true, true, *result);
}

void GUI_DragWindow(const Rectf* rect)
{
    DragWindow(ControlState(), *rect);
}

void GUI_FocusWindow(int32_t id)
{
    FocusWindow(ControlState(), id);
}

void GUI_UnfocusWindow()
{
    FocusWindow(ControlState(), -1);
}

void GUI_BringWindowToFront(int32_t id)
{
    BringWindowToFront(ControlState(), id);
}

void GUI_BringWindowToBack(int32_t id)
{
    BringWindowToBack(ControlState(), id);
}

void GUILayoutUtility_GetWindowRect(int32_t id, Rectf* result)
{
    *result = GetWindowRect(ControlState(), id);
}

void GUILayoutUtility_MoveWindow(int32_t id, const Rectf* rect)
{
    MoveWindow(ControlState(), id, *rect);
}

void GUILayoutUtility_GetWindowsBounds(Rectf* result)
{
    *result = GetWindowsBounds(ControlState());
}

uint8_t GUIUtility_get_hasModalWindow()
{
    return HasModalWindow(ControlState()) ? 1 : 0;
}

void* GUIStyle_GetStyleStatePtr(MonoObject* self, int32_t index)
{
    GUIStyle& style = StyleRef(self);
    if (index < 0 || index >= GUIStyle::kStateCount)
        RaiseArgumentException("Style state index %d is outside 0 to 7", index);
    AddLiveGUIStyle(&style);
    return style.GetStyleState(index);
}

void* GUIStyle_GetRectOffsetPtr(MonoObject* self, int32_t index)
{
    GUIStyle& style = StyleRef(self);
    if (index < 0 || index >= GUIStyle::kRectOffsetCount)
        RaiseArgumentException("Rect offset index %d is outside 0 to 3", index);
    AddLiveGUIStyle(&style);
    return style.GetRectOffset(index);
}

void GUIStyle_Internal_CalcSize(MonoObject* style, MonoObject* content, Vector2f* result)
{
    GUIStyle& native = StyleRef(style);
    GUIDisplayState& state = ControlState();
    *result = native.CalcSize(state, ContentFromManaged(content));
}

void GUIStyleState_Init(MonoObject* self)
{
    if (!self)
        RaiseNullException();
    SetWrappedNativePointer(self, MakeScriptGUIStyleState());
}

void GUIStyleState_Cleanup(MonoObject* self)
{
    GUIStyleState* state = self ? GetWrappedNative<GUIStyleState>(self) : nullptr;
    if (!state)
        return;
    SetWrappedNativePointer(self, nullptr);
    ReleaseScriptGUIStyleState(state);
}

void GUIStyleState_SetBackgroundInternal(MonoObject* self, MonoObject* texture)
{
    GUIStyleState& state = StateRef(self);
    Object* native = ScriptingObjectGetCachedPtr(texture);
    state.m_Background.instanceID = native ? native->GetInstanceID() : 0;
}

void GUIStyleState_set_textColor(MonoObject* self, const ColorRGBAf* color)
{
    StateRef(self).m_TextColor = *color;
}

const char* const kGUIStyleNames[] = {
    "OrbelEngine.GUI::INTERNAL_CALL_DoLabel",
    "OrbelEngine.GUI::INTERNAL_CALL_DoButton",
    "OrbelEngine.GUI::INTERNAL_CALL_DoToggle",
    "OrbelEngine.GUI::INTERNAL_CALL_DoWindow",
    "OrbelEngine.GUI::INTERNAL_CALL_DoModalWindow",
    "OrbelEngine.GUI::INTERNAL_CALL_DragWindow",
    "OrbelEngine.GUI::FocusWindow",
    "OrbelEngine.GUI::UnfocusWindow",
    "OrbelEngine.GUI::BringWindowToFront",
    "OrbelEngine.GUI::BringWindowToBack",
    "OrbelEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect",
    "OrbelEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
    "OrbelEngine.GUILayoutUtility::INTERNAL_CALL_GetWindowsBounds",
    "OrbelEngine.GUIUtility::get_hasModalWindow",
    "OrbelEngine.GUIStyle::GetStyleStatePtr",
    "OrbelEngine.GUIStyle::GetRectOffsetPtr",
    "OrbelEngine.GUIStyle::Internal_CalcSize",
    "OrbelEngine.GUIStyleState::Init",
    "OrbelEngine.GUIStyleState::Cleanup",
    "OrbelEngine.GUIStyleState::SetBackgroundInternal",
    "OrbelEngine.GUIStyleState::INTERNAL_set_textColor",
    nullptr,
};
const void* const kGUIStyleFunctions[] = {
    InternalCallEntry(&GUI_DoLabel),
    InternalCallEntry(&GUI_DoButton),
    InternalCallEntry(&GUI_DoToggle),
    InternalCallEntry(&GUI_DoWindow),
    InternalCallEntry(&GUI_DoModalWindow),
    InternalCallEntry(&GUI_DragWindow),
    InternalCallEntry(&GUI_FocusWindow),
    InternalCallEntry(&GUI_UnfocusWindow),
    InternalCallEntry(&GUI_BringWindowToFront),
    InternalCallEntry(&GUI_BringWindowToBack),
    InternalCallEntry(&GUILayoutUtility_GetWindowRect),
    InternalCallEntry(&GUILayoutUtility_MoveWindow),
    InternalCallEntry(&GUILayoutUtility_GetWindowsBounds),
    InternalCallEntry(&GUIUtility_get_hasModalWindow),
    InternalCallEntry(&GUIStyle_GetStyleStatePtr),
    InternalCallEntry(&GUIStyle_GetRectOffsetPtr),
    InternalCallEntry(&GUIStyle_Internal_CalcSize),
    InternalCallEntry(&GUIStyleState_Init),
    InternalCallEntry(&GUIStyleState_Cleanup),
    InternalCallEntry(&GUIStyleState_SetBackgroundInternal),
    InternalCallEntry(&GUIStyleState_set_textColor),
};
static_assert(sizeof(kGUIStyleNames) / sizeof(kGUIStyleNames[0]) ==
                  sizeof(kGUIStyleFunctions) / sizeof(kGUIStyleFunctions[0]) + 1,
              "one function per name");
} // namespace

void ForgetGUIContentFields()
{
    g_ContentClass = nullptr;
    for (MonoClassField*& field : g_ContentFields)
        field = nullptr;
}

void RegisterGUIStyleBindings()
{
    RegisterInternalCallFamily(kGUIStyleNames, kGUIStyleFunctions);
}
