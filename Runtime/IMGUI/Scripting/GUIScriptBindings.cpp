#include "Platform/Win32/SystemQueries.h"
#include "Runtime/IMGUI/GUIClipDevice.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Scripting/IMGUIBindingSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>

// The internal calls of GUI, GUILayoutUtility and GUISettings, on the state of the current display. Raising
// unwinds past this frame, so nothing with a destructor is alive when a binding raises.
namespace {
// ---- GUI: colours, flags, tooltips and named controls ----

void GUI_get_color(ColorRGBAf* value)
{
    *value = ScriptGUIState().color;
}

void GUI_set_color(const ColorRGBAf* value)
{
    ScriptGUIState().color = *value;
}

void GUI_get_backgroundColor(ColorRGBAf* value)
{
    *value = ScriptGUIState().backgroundColor;
}

void GUI_set_backgroundColor(const ColorRGBAf* value)
{
    ScriptGUIState().backgroundColor = *value;
}

void GUI_get_contentColor(ColorRGBAf* value)
{
    *value = ScriptGUIState().contentColor;
}

void GUI_set_contentColor(const ColorRGBAf* value)
{
    ScriptGUIState().contentColor = *value;
}

uint8_t GUI_get_changed()
{
    return ScriptGUIState().changed != 0;
}

void GUI_set_changed(uint8_t value)
{
    ScriptGUIState().changed = value != 0;
}

uint8_t GUI_get_enabled()
{
    return ScriptGUIState().enabled != 0;
}

void GUI_set_enabled(uint8_t value)
{
    ScriptGUIState().enabled = value != 0;
}

int32_t GUI_get_depth()
{
    return ScriptGUIState().depth;
}

void GUI_set_depth(int32_t depth)
{
    ScriptGUIState().depth = depth;
}

// The mouse tooltip, else the keyboard one; null without either.
MonoString* GUI_Internal_GetTooltip()
{
    const GUIDisplayState& state = ScriptGUIState();
    if (!state.mouseTooltip.empty())
        return ManagedStringFromUTF16(state.mouseTooltip);
    return state.keyboardTooltip.empty() ? nullptr : ManagedStringFromUTF16(state.keyboardTooltip);
}

MonoString* GUI_Internal_GetMouseTooltip()
{
    const GUIDisplayState& state = ScriptGUIState();
    return state.mouseTooltip.empty() ? nullptr : ManagedStringFromUTF16(state.mouseTooltip);
}

void GUI_Internal_SetTooltip(MonoString* text)
{
    GUIDisplayState& state = ScriptGUIState();
    std::u16string tooltip;
    if (text) {
        const uint16_t* characters = ScriptingStringCharacters(text);
        tooltip.assign(reinterpret_cast<const char16_t*>(characters), size_t(ScriptingStringLength(text)));
    }
    state.mouseTooltip = tooltip;
    state.keyboardTooltip = tooltip;
}

void GUI_SetNextControlName(MonoString* name)
{
    GUIDisplayState& state = ScriptGUIState();
    state.SetNextControlName(name ? ScriptingStringToStdString(name).c_str() : "");
}

MonoString* GUI_GetNameOfFocusedControl()
{
    const std::string name = ScriptGUIState().GetNameOfFocusedControl();
    return ScriptingStringFromUTF8(name.c_str());
}

// A known name focuses its control and that control's window; an unknown one clears both.
void GUI_FocusControl(MonoString* name)
{
    GUIDisplayState& state = ScriptGUIState();
    const EngineString key = name ? ScriptingStringToStdString(name) : EngineString();
    NamedControl control{0, -1};
    if (state.namedControls) {
        auto found = state.namedControls->find(std::string(key.c_str(), key.size()));
        if (found != state.namedControls->end())
            control = found->second;
    }
    state.keyboardControl = control.controlID;
    FocusWindow(state, control.windowID);
}

// ---- GUI: controls ----

void GUI_DoLabel(const Rectf* rect, MonoObject* content, MonoObject* style)
{
    GUIStyle& native = ScriptGUIStyleRef(style);
    GUIDisplayState& state = ScriptGUIState();
    DoLabel(state, *rect, GUIContentFromManaged(content), native);
}

uint8_t GUI_DoButton(const Rectf* rect, MonoObject* content, MonoObject* style)
{
    GUIStyle& native = ScriptGUIStyleRef(style);
    GUIDisplayState& state = ScriptGUIState();
    return DoButton(state, *rect, GUIContentFromManaged(content), native) ? 1 : 0;
}

uint8_t GUI_DoToggle(const Rectf* rect, int32_t id, uint8_t value, MonoObject* content, MonoObject* style)
{
    GUIStyle& native = ScriptGUIStyleRef(style);
    GUIDisplayState& state = ScriptGUIState();
    return DoToggle(state, *rect, id, value != 0, GUIContentFromManaged(content), native) ? 1 : 0;
}

// ---- GUI: windows ----

// A title unchanged since the window's last declaration is not converted again.
void DeclareWindow(int32_t id, const Rectf& rect, MonoObject* function, MonoObject* title, MonoObject* style,
                   MonoObject* skin, bool forceRect, bool modal, Rectf& result)
{
    GUIDisplayState& state = ScriptGUIState();
    GUIWindow* window = GUIWindowList::Declare(state, id, rect, function, style, skin, forceRect, modal, result);
    const int64_t stamp = GUIContentStamp(title);
    if (window && !GUIWindowList::TitleIsStale(*window, stamp))
        return;
    const GUIContent& content = GUIContentFromManaged(title);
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
    DragWindow(ScriptGUIState(), *rect);
}

void GUI_BringWindowToFront(int32_t id)
{
    BringWindowToFront(ScriptGUIState(), id);
}

void GUI_BringWindowToBack(int32_t id)
{
    BringWindowToBack(ScriptGUIState(), id);
}

void GUI_FocusWindow(int32_t id)
{
    FocusWindow(ScriptGUIState(), id);
}

void GUI_UnfocusWindow()
{
    FocusWindow(ScriptGUIState(), -1);
}

void GUI_Internal_BeginWindows()
{
    BeginWindows(ScriptGUIState(), false, true);
}

void GUI_Internal_EndWindows()
{
    EndWindows(ScriptGUIState(), true);
}

// ---- GUI: materials and the rest ----

void GUI_InitializeGUIClipTexture()
{
    InitializeGUIClipTexture();
}

MonoObject* GUI_get_blendMaterial()
{
    return ScriptingWrapperFor(GetGUIClipMaterial());
}

MonoObject* GUI_get_blitMaterial()
{
    return ScriptingWrapperFor(GetGUIBlitMaterial());
}

uint8_t GUI_get_usePageScrollbars()
{
    return 1;
}

void GUI_InternalRepaintEditorWindow()
{
}

// ---- GUILayoutUtility ----

void GUILayoutUtility_GetWindowRect(int32_t id, Rectf* result)
{
    *result = GetWindowRect(ScriptGUIState(), id);
}

void GUILayoutUtility_MoveWindow(int32_t id, const Rectf* rect)
{
    MoveWindow(ScriptGUIState(), id, *rect);
}

void GUILayoutUtility_GetWindowsBounds(Rectf* result)
{
    *result = GetWindowsBounds(ScriptGUIState());
}

// ---- GUISettings ----

// Flashes a second; a caret that does not blink (time 0) does not flash.
float GUISettings_Internal_GetCursorFlashSpeed()
{
    const uint32_t time = GetCaretBlinkTime();
    return time == 0 ? 0.0f : 1000.0f / float(time);
}

const char* const kGUINames[] = {
    "OrbelEngine.GUI::INTERNAL_get_color",
    "OrbelEngine.GUI::INTERNAL_set_color",
    "OrbelEngine.GUI::INTERNAL_get_backgroundColor",
    "OrbelEngine.GUI::INTERNAL_set_backgroundColor",
    "OrbelEngine.GUI::INTERNAL_get_contentColor",
    "OrbelEngine.GUI::INTERNAL_set_contentColor",
    "OrbelEngine.GUI::get_changed",
    "OrbelEngine.GUI::set_changed",
    "OrbelEngine.GUI::get_enabled",
    "OrbelEngine.GUI::set_enabled",
    "OrbelEngine.GUI::get_depth",
    "OrbelEngine.GUI::set_depth",
    "OrbelEngine.GUI::Internal_GetTooltip",
    "OrbelEngine.GUI::Internal_GetMouseTooltip",
    "OrbelEngine.GUI::Internal_SetTooltip",
    "OrbelEngine.GUI::SetNextControlName",
    "OrbelEngine.GUI::GetNameOfFocusedControl",
    "OrbelEngine.GUI::FocusControl",
    "OrbelEngine.GUI::INTERNAL_CALL_DoLabel",
    "OrbelEngine.GUI::INTERNAL_CALL_DoButton",
    "OrbelEngine.GUI::INTERNAL_CALL_DoToggle",
    "OrbelEngine.GUI::INTERNAL_CALL_DoWindow",
    "OrbelEngine.GUI::INTERNAL_CALL_DoModalWindow",
    "OrbelEngine.GUI::INTERNAL_CALL_DragWindow",
    "OrbelEngine.GUI::BringWindowToFront",
    "OrbelEngine.GUI::BringWindowToBack",
    "OrbelEngine.GUI::FocusWindow",
    "OrbelEngine.GUI::UnfocusWindow",
    "OrbelEngine.GUI::Internal_BeginWindows",
    "OrbelEngine.GUI::Internal_EndWindows",
    "OrbelEngine.GUI::InitializeGUIClipTexture",
    "OrbelEngine.GUI::get_blendMaterial",
    "OrbelEngine.GUI::get_blitMaterial",
    "OrbelEngine.GUI::get_usePageScrollbars",
    "OrbelEngine.GUI::InternalRepaintEditorWindow",
    "OrbelEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect",
    "OrbelEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
    "OrbelEngine.GUILayoutUtility::INTERNAL_CALL_GetWindowsBounds",
    "OrbelEngine.GUISettings::Internal_GetCursorFlashSpeed",
    nullptr,
};
const void* const kGUIFunctions[] = {
    InternalCallEntry(&GUI_get_color),
    InternalCallEntry(&GUI_set_color),
    InternalCallEntry(&GUI_get_backgroundColor),
    InternalCallEntry(&GUI_set_backgroundColor),
    InternalCallEntry(&GUI_get_contentColor),
    InternalCallEntry(&GUI_set_contentColor),
    InternalCallEntry(&GUI_get_changed),
    InternalCallEntry(&GUI_set_changed),
    InternalCallEntry(&GUI_get_enabled),
    InternalCallEntry(&GUI_set_enabled),
    InternalCallEntry(&GUI_get_depth),
    InternalCallEntry(&GUI_set_depth),
    InternalCallEntry(&GUI_Internal_GetTooltip),
    InternalCallEntry(&GUI_Internal_GetMouseTooltip),
    InternalCallEntry(&GUI_Internal_SetTooltip),
    InternalCallEntry(&GUI_SetNextControlName),
    InternalCallEntry(&GUI_GetNameOfFocusedControl),
    InternalCallEntry(&GUI_FocusControl),
    InternalCallEntry(&GUI_DoLabel),
    InternalCallEntry(&GUI_DoButton),
    InternalCallEntry(&GUI_DoToggle),
    InternalCallEntry(&GUI_DoWindow),
    InternalCallEntry(&GUI_DoModalWindow),
    InternalCallEntry(&GUI_DragWindow),
    InternalCallEntry(&GUI_BringWindowToFront),
    InternalCallEntry(&GUI_BringWindowToBack),
    InternalCallEntry(&GUI_FocusWindow),
    InternalCallEntry(&GUI_UnfocusWindow),
    InternalCallEntry(&GUI_Internal_BeginWindows),
    InternalCallEntry(&GUI_Internal_EndWindows),
    InternalCallEntry(&GUI_InitializeGUIClipTexture),
    InternalCallEntry(&GUI_get_blendMaterial),
    InternalCallEntry(&GUI_get_blitMaterial),
    InternalCallEntry(&GUI_get_usePageScrollbars),
    InternalCallEntry(&GUI_InternalRepaintEditorWindow),
    InternalCallEntry(&GUILayoutUtility_GetWindowRect),
    InternalCallEntry(&GUILayoutUtility_MoveWindow),
    InternalCallEntry(&GUILayoutUtility_GetWindowsBounds),
    InternalCallEntry(&GUISettings_Internal_GetCursorFlashSpeed),
};
static_assert(sizeof(kGUINames) / sizeof(kGUINames[0]) == sizeof(kGUIFunctions) / sizeof(kGUIFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterGUIBindings()
{
    RegisterInternalCallFamily(kGUINames, kGUIFunctions);
}
