#include "Platform/Win32/Clipboard.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/IMGUI/Scripting/IMGUIBindingSupport.h"
#include "Runtime/IMGUI/Scripting/ScriptEventRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <cstdint>

// The internal calls of Event, GUIUtility and GUIClip, and the order of every GUI family. Raising unwinds past this
// frame, so nothing with a destructor is alive when a binding raises.
namespace {
MonoClassField* EventPointerField(MonoObject* self)
{
    // From the object itself: Cleanup also runs on the finalizer thread, where the class cache is not read.
    MonoClass* klass = self ? Mono().mono_object_get_class(self) : nullptr;
    return klass ? Mono().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
}

InputEvent* PeekEvent(MonoObject* self)
{
    InputEvent* event = nullptr;
    if (MonoClassField* field = EventPointerField(self))
        Mono().mono_field_get_value(self, field, &event);
    return event;
}

void StoreEvent(MonoObject* self, InputEvent* event)
{
    if (MonoClassField* field = EventPointerField(self))
        Mono().mono_field_set_value(self, field, &event);
}

// The record behind a managed Event; only records the native side made and still keeps count.
InputEvent& EventRef(MonoObject* self)
{
    InputEvent* event = PeekEvent(self);
    return ScriptingHandleRef(event && IsLiveScriptEvent(event) ? event : nullptr);
}

GUIDisplayState& StateOfDisplay(int display)
{
    GUIDisplayState* state = FindGUIDisplayState(display);
    if (!state) {
        if (!IsValidGUIDisplay(display))
            RaiseArgumentException("The event's display index %d is outside 0 to 7", display);
        RaiseInvalidOperationException("The GUI is not running");
    }
    return *state;
}

GUIDisplayState& CurrentState()
{
    return StateOfDisplay(GetCurrentGUIDisplay());
}

// ---- Event ----

void Event_Init(MonoObject* self, int32_t displayIndex)
{
    if (!self)
        RaiseNullException();
    StoreEvent(self, MakeScriptEvent(InputEvent(displayIndex)));
}

void Event_InitCopy(MonoObject* self, MonoObject* other)
{
    if (!self)
        RaiseNullException();
    const InputEvent& source = EventRef(other);
    StoreEvent(self, MakeScriptEvent(source));
}

// Only pointers to records made here are taken; anything else is refused before the object changes.
void Event_InitPtr(MonoObject* self, intptr_t pointer)
{
    if (!self)
        RaiseNullException();
    InputEvent* event = reinterpret_cast<InputEvent*>(pointer);
    if (!AddScriptEventOwner(event))
        RaiseArgumentException("The pointer does not name a GUI event made by the engine");
    InputEvent* previous = PeekEvent(self);
    StoreEvent(self, event);
    ReleaseScriptEvent(previous);
}

void Event_Cleanup(MonoObject* self)
{
    InputEvent* event = PeekEvent(self);
    if (!event)
        return;
    StoreEvent(self, nullptr);
    ReleaseScriptEvent(event);
}

void Event_Internal_SetNativeEvent(intptr_t pointer)
{
    InputEvent* event = reinterpret_cast<InputEvent*>(pointer);
    int display = 0;
    if (!AcquireScriptEventUse(event, display))
        RaiseArgumentException("The pointer does not name a GUI event made by the engine");
    GUIDisplayState* state = FindGUIDisplayState(display);
    if (!state) {
        ReleaseScriptEventUse(event);
        StateOfDisplay(display); // raises the lookup's exception
        return;
    }
    InputEvent* previous = &state->GetEvent();
    if (previous == event) {
        ReleaseScriptEventUse(event);
        return;
    }
    state->SetCurrentEvent(event);
    ReleaseScriptEventUse(previous);
}

int32_t Event_get_rawType(MonoObject* self)
{
    return EventRef(self).type;
}

int32_t Event_get_type(MonoObject* self)
{
    const InputEvent& event = EventRef(self);
    return GetEffectiveEventType(StateOfDisplay(event.displayIndex), event);
}

void Event_set_type(MonoObject* self, int32_t type)
{
    EventRef(self).type = type;
}

void Event_Use(MonoObject* self)
{
    EventRef(self).type = InputEvent::kUsed;
}

int32_t Event_GetEventCount()
{
    const GUIEventManager* manager = GetGUIEventManagerPtr();
    return manager ? manager->GetEventCount() : 0;
}

uint8_t Event_PopEvent(MonoObject* event)
{
    InputEvent& target = EventRef(event);
    GUIEventManager* manager = GetGUIEventManagerPtr();
    return manager && manager->PopEvent(target) ? 1 : 0;
}

int32_t Event_GetTypeForControl(MonoObject* self, int32_t controlID)
{
    const InputEvent& event = EventRef(self);
    return GetTypeForControl(StateOfDisplay(event.displayIndex), event, controlID);
}

void Event_SetMousePosition(MonoObject* self, const Vector2f* value)
{
    EventRef(self).mousePosition = *value;
}

void Event_GetMousePosition(MonoObject* self, Vector2f* value)
{
    *value = EventRef(self).mousePosition;
}

void Event_SetMouseDelta(MonoObject* self, const Vector2f* value)
{
    EventRef(self).delta = *value;
}

void Event_GetMouseDelta(MonoObject* self, Vector2f* value)
{
    *value = EventRef(self).delta;
}

#define ORBEL_EVENT_FIELD(Name, Field, Type)                                                                           \
    Type Event_get_##Name(MonoObject* self)                                                                            \
    {                                                                                                                  \
        return EventRef(self).Field;                                                                                   \
    }                                                                                                                  \
    void Event_set_##Name(MonoObject* self, Type value)                                                                \
    {                                                                                                                  \
        EventRef(self).Field = static_cast<decltype(InputEvent::Field)>(value);                                        \
    }
ORBEL_EVENT_FIELD(button, button, int32_t)
ORBEL_EVENT_FIELD(modifiers, modifiers, int32_t)
ORBEL_EVENT_FIELD(pressure, pressure, float)
ORBEL_EVENT_FIELD(clickCount, clickCount, int32_t)
ORBEL_EVENT_FIELD(character, character, int32_t)
ORBEL_EVENT_FIELD(keyCode, keyCode, int32_t)
ORBEL_EVENT_FIELD(displayIndex, displayIndex, int32_t)
#undef ORBEL_EVENT_FIELD

MonoString* Event_get_commandName(MonoObject* self)
{
    const InputEvent& event = EventRef(self);
    return ScriptingStringFromUTF8(event.commandName ? event.commandName : "");
}

void Event_set_commandName(MonoObject* self, MonoString* name)
{
    InputEvent& event = EventRef(self);
    event.SetCommandName(name ? ScriptingStringToStdString(name).c_str() : nullptr);
}

// ---- GUIUtility ----

int32_t GUIUtility_GetControlID(int32_t hint, int32_t focus)
{
    return CurrentState().GetControlID(hint, focus);
}

int32_t GUIUtility_GetPermanentControlID()
{
    return CurrentState().shared->nextPermanentControlID++;
}

int32_t GUIUtility_Internal_GetHotControl()
{
    return CurrentState().shared->hotControl;
}

void GUIUtility_Internal_SetHotControl(int32_t value)
{
    CurrentState().shared->hotControl = value;
}

int32_t GUIUtility_get_keyboardControl()
{
    return CurrentState().keyboardControl;
}

void GUIUtility_set_keyboardControl(int32_t value)
{
    CurrentState().keyboardControl = value;
}

int32_t GUIUtility_GetNextControlID2(int32_t hint, int32_t focus, const Rectf* rect)
{
    return CurrentState().GetControlID(hint, focus, rect);
}

uint8_t GUIUtility_get_mouseUsed()
{
    return CurrentState().mouseUsed != 0;
}

void GUIUtility_set_mouseUsed(uint8_t value)
{
    CurrentState().mouseUsed = value != 0;
}

uint8_t GUIUtility_get_hasModalWindow()
{
    return HasModalWindow(CurrentState()) ? 1 : 0;
}

uint8_t GUIUtility_get_textFieldInput()
{
    const InputManager* input = GetInputManager();
    return input && input->GetTextFieldInput() ? 1 : 0;
}

void GUIUtility_set_textFieldInput(uint8_t value)
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(value != 0);
}

float GUIUtility_Internal_GetPixelsPerPoint()
{
    return CurrentState().pixelsPerPoint;
}

int32_t GUIUtility_Internal_GetGUIDepth()
{
    return CurrentState().onGUIDepth;
}

void GUIUtility_SetDidGUIWindowsEatLastEvent(uint8_t value)
{
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->SetWindowsAteLastEvent(GetCurrentGUIDisplay(), value != 0);
}

MonoObject* GUIUtility_Internal_GetDefaultSkin(int32_t)
{
    return ScriptingWrapperFor(GetBuiltinSkin(0));
}

MonoObject* GUIUtility_Internal_GetBuiltinSkin(int32_t index)
{
    return ScriptingWrapperFor(GetBuiltinSkin(index));
}

MonoString* GUIUtility_get_systemCopyBuffer()
{
    const EngineString text = GetClipboardText();
    return ScriptingStringFromUTF8(text.c_str());
}

void GUIUtility_set_systemCopyBuffer(MonoString* text)
{
    const EngineString utf8 = text ? ScriptingStringToStdString(text) : EngineString();
    SetClipboardText(std::string_view(utf8.c_str(), utf8.size()));
}

void GUIUtility_Internal_ExitGUI()
{
}

void GUIUtility_UpdateUndoName()
{
}

// ---- GUIClip ----

GUIClipStack& Clips()
{
    return CurrentState().clipStack;
}

void GUIClip_Push(const Rectf* rect, const Vector2f* scroll, const Vector2f* render, uint8_t resetOffset)
{
    GUIDisplayState& state = CurrentState();
    state.clipStack.Push(state.GetEvent(), *rect, *scroll, *render, resetOffset != 0);
}

void GUIClip_Pop()
{
    GUIDisplayState& state = CurrentState();
    state.clipStack.Pop(state.GetEvent());
}

void GUIClip_Reapply()
{
    GUIDisplayState& state = CurrentState();
    state.clipStack.Reapply(state.GetEvent());
}

void GUIClip_GetMatrix(Matrix4x4f* value)
{
    *value = Clips().GetMatrix();
}

void GUIClip_SetMatrix(const Matrix4x4f* value)
{
    GUIDisplayState& state = CurrentState();
    state.clipStack.SetMatrix(state.GetEvent(), *value);
}

void GUIClip_GetTopRect(Rectf* value)
{
    *value = Clips().GetTopRect();
}

void GUIClip_get_topmostRect(Rectf* value)
{
    *value = Clips().GetTopmostRect();
}

void GUIClip_get_visibleRect(Rectf* value)
{
    *value = Clips().GetVisibleRect();
}

uint8_t GUIClip_get_enabled()
{
    return Clips().IsMouseInside() ? 1 : 0;
}

void GUIClip_Unclip_Vector2(Vector2f* value)
{
    *value = Clips().Unclip(*value);
}

void GUIClip_Unclip_Rect(Rectf* value)
{
    *value = Clips().Unclip(*value);
}

void GUIClip_Clip_Vector2(Vector2f* value)
{
    *value = Clips().Clip(*value);
}

void GUIClip_Clip_Rect(Rectf* value)
{
    *value = Clips().Clip(*value);
}

void GUIClip_GetAbsoluteMousePosition(Vector2f* value)
{
    *value = Clips().GetAbsoluteMousePosition();
}

const char* const kEventNames[] = {
    "OrbelEngine.Event::Init",
    "OrbelEngine.Event::InitCopy",
    "OrbelEngine.Event::InitPtr",
    "OrbelEngine.Event::Cleanup",
    "OrbelEngine.Event::Internal_SetNativeEvent",
    "OrbelEngine.Event::GetEventCount",
    "OrbelEngine.Event::PopEvent",
    "OrbelEngine.Event::get_rawType",
    "OrbelEngine.Event::get_type",
    "OrbelEngine.Event::set_type",
    "OrbelEngine.Event::GetTypeForControl",
    "OrbelEngine.Event::Use",
    "OrbelEngine.Event::INTERNAL_CALL_Internal_SetMousePosition",
    "OrbelEngine.Event::Internal_GetMousePosition",
    "OrbelEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta",
    "OrbelEngine.Event::Internal_GetMouseDelta",
    "OrbelEngine.Event::get_button",
    "OrbelEngine.Event::set_button",
    "OrbelEngine.Event::get_modifiers",
    "OrbelEngine.Event::set_modifiers",
    "OrbelEngine.Event::get_pressure",
    "OrbelEngine.Event::set_pressure",
    "OrbelEngine.Event::get_clickCount",
    "OrbelEngine.Event::set_clickCount",
    "OrbelEngine.Event::get_character",
    "OrbelEngine.Event::set_character",
    "OrbelEngine.Event::get_keyCode",
    "OrbelEngine.Event::set_keyCode",
    "OrbelEngine.Event::get_displayIndex",
    "OrbelEngine.Event::set_displayIndex",
    "OrbelEngine.Event::get_commandName",
    "OrbelEngine.Event::set_commandName",
    nullptr,
};
const void* const kEventFunctions[] = {
    InternalCallEntry(&Event_Init),
    InternalCallEntry(&Event_InitCopy),
    InternalCallEntry(&Event_InitPtr),
    InternalCallEntry(&Event_Cleanup),
    InternalCallEntry(&Event_Internal_SetNativeEvent),
    InternalCallEntry(&Event_GetEventCount),
    InternalCallEntry(&Event_PopEvent),
    InternalCallEntry(&Event_get_rawType),
    InternalCallEntry(&Event_get_type),
    InternalCallEntry(&Event_set_type),
    InternalCallEntry(&Event_GetTypeForControl),
    InternalCallEntry(&Event_Use),
    InternalCallEntry(&Event_SetMousePosition),
    InternalCallEntry(&Event_GetMousePosition),
    InternalCallEntry(&Event_SetMouseDelta),
    InternalCallEntry(&Event_GetMouseDelta),
    InternalCallEntry(&Event_get_button),
    InternalCallEntry(&Event_set_button),
    InternalCallEntry(&Event_get_modifiers),
    InternalCallEntry(&Event_set_modifiers),
    InternalCallEntry(&Event_get_pressure),
    InternalCallEntry(&Event_set_pressure),
    InternalCallEntry(&Event_get_clickCount),
    InternalCallEntry(&Event_set_clickCount),
    InternalCallEntry(&Event_get_character),
    InternalCallEntry(&Event_set_character),
    InternalCallEntry(&Event_get_keyCode),
    InternalCallEntry(&Event_set_keyCode),
    InternalCallEntry(&Event_get_displayIndex),
    InternalCallEntry(&Event_set_displayIndex),
    InternalCallEntry(&Event_get_commandName),
    InternalCallEntry(&Event_set_commandName),
};
static_assert(sizeof(kEventNames) / sizeof(kEventNames[0]) == sizeof(kEventFunctions) / sizeof(kEventFunctions[0]) + 1,
              "one function per name");

const char* const kUtilityNames[] = {
    "OrbelEngine.GUIUtility::GetControlID",
    "OrbelEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2",
    "OrbelEngine.GUIUtility::GetPermanentControlID",
    "OrbelEngine.GUIUtility::Internal_GetHotControl",
    "OrbelEngine.GUIUtility::Internal_SetHotControl",
    "OrbelEngine.GUIUtility::get_keyboardControl",
    "OrbelEngine.GUIUtility::set_keyboardControl",
    "OrbelEngine.GUIUtility::get_mouseUsed",
    "OrbelEngine.GUIUtility::set_mouseUsed",
    "OrbelEngine.GUIUtility::get_hasModalWindow",
    "OrbelEngine.GUIUtility::get_textFieldInput",
    "OrbelEngine.GUIUtility::set_textFieldInput",
    "OrbelEngine.GUIUtility::Internal_GetPixelsPerPoint",
    "OrbelEngine.GUIUtility::Internal_GetGUIDepth",
    "OrbelEngine.GUIUtility::SetDidGUIWindowsEatLastEvent",
    "OrbelEngine.GUIUtility::Internal_GetDefaultSkin",
    "OrbelEngine.GUIUtility::Internal_GetBuiltinSkin",
    "OrbelEngine.GUIUtility::get_systemCopyBuffer",
    "OrbelEngine.GUIUtility::set_systemCopyBuffer",
    "OrbelEngine.GUIUtility::Internal_ExitGUI",
    "OrbelEngine.GUIUtility::UpdateUndoName",
    "OrbelEngine.GUIClip::INTERNAL_CALL_Push",
    "OrbelEngine.GUIClip::Pop",
    "OrbelEngine.GUIClip::Reapply",
    "OrbelEngine.GUIClip::INTERNAL_CALL_GetMatrix",
    "OrbelEngine.GUIClip::INTERNAL_CALL_SetMatrix",
    "OrbelEngine.GUIClip::INTERNAL_CALL_GetTopRect",
    "OrbelEngine.GUIClip::INTERNAL_get_topmostRect",
    "OrbelEngine.GUIClip::INTERNAL_get_visibleRect",
    "OrbelEngine.GUIClip::get_enabled",
    "OrbelEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2",
    "OrbelEngine.GUIClip::INTERNAL_CALL_Unclip_Rect",
    "OrbelEngine.GUIClip::INTERNAL_CALL_Clip_Vector2",
    "OrbelEngine.GUIClip::INTERNAL_CALL_Internal_Clip_Rect",
    "OrbelEngine.GUIClip::Internal_GetAbsoluteMousePosition",
    nullptr,
};
const void* const kUtilityFunctions[] = {
    InternalCallEntry(&GUIUtility_GetControlID),
    InternalCallEntry(&GUIUtility_GetNextControlID2),
    InternalCallEntry(&GUIUtility_GetPermanentControlID),
    InternalCallEntry(&GUIUtility_Internal_GetHotControl),
    InternalCallEntry(&GUIUtility_Internal_SetHotControl),
    InternalCallEntry(&GUIUtility_get_keyboardControl),
    InternalCallEntry(&GUIUtility_set_keyboardControl),
    InternalCallEntry(&GUIUtility_get_mouseUsed),
    InternalCallEntry(&GUIUtility_set_mouseUsed),
    InternalCallEntry(&GUIUtility_get_hasModalWindow),
    InternalCallEntry(&GUIUtility_get_textFieldInput),
    InternalCallEntry(&GUIUtility_set_textFieldInput),
    InternalCallEntry(&GUIUtility_Internal_GetPixelsPerPoint),
    InternalCallEntry(&GUIUtility_Internal_GetGUIDepth),
    InternalCallEntry(&GUIUtility_SetDidGUIWindowsEatLastEvent),
    InternalCallEntry(&GUIUtility_Internal_GetDefaultSkin),
    InternalCallEntry(&GUIUtility_Internal_GetBuiltinSkin),
    InternalCallEntry(&GUIUtility_get_systemCopyBuffer),
    InternalCallEntry(&GUIUtility_set_systemCopyBuffer),
    InternalCallEntry(&GUIUtility_Internal_ExitGUI),
    InternalCallEntry(&GUIUtility_UpdateUndoName),
    InternalCallEntry(&GUIClip_Push),
    InternalCallEntry(&GUIClip_Pop),
    InternalCallEntry(&GUIClip_Reapply),
    InternalCallEntry(&GUIClip_GetMatrix),
    InternalCallEntry(&GUIClip_SetMatrix),
    InternalCallEntry(&GUIClip_GetTopRect),
    InternalCallEntry(&GUIClip_get_topmostRect),
    InternalCallEntry(&GUIClip_get_visibleRect),
    InternalCallEntry(&GUIClip_get_enabled),
    InternalCallEntry(&GUIClip_Unclip_Vector2),
    InternalCallEntry(&GUIClip_Unclip_Rect),
    InternalCallEntry(&GUIClip_Clip_Vector2),
    InternalCallEntry(&GUIClip_Clip_Rect),
    InternalCallEntry(&GUIClip_GetAbsoluteMousePosition),
};
static_assert(sizeof(kUtilityNames) / sizeof(kUtilityNames[0]) ==
                  sizeof(kUtilityFunctions) / sizeof(kUtilityFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterIMGUIBindings()
{
    RegisterInternalCallFamily(kEventNames, kEventFunctions);
    RegisterGUIBindings();
    RegisterGUIStyleBindings();
    RegisterInternalCallFamily(kUtilityNames, kUtilityFunctions);
}
