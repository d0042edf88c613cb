#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/IMGUI/Scripting/GUIStyleRegistry.h"
#include "Runtime/IMGUI/Scripting/ScriptEventRegistry.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdint>

// The internal calls of Event, GUI, GUIUtility and GUIClip. Raising unwinds past this frame, so nothing with a
// destructor is alive when a binding raises.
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

int32_t Event_get_displayIndex(MonoObject* self)
{
    return EventRef(self).displayIndex;
}

void Event_set_displayIndex(MonoObject* self, int32_t display)
{
    EventRef(self).displayIndex = display;
}

// ---- GUI ----

int32_t GUI_get_depth()
{
    return CurrentState().depth;
}

void GUI_set_depth(int32_t depth)
{
    CurrentState().depth = depth;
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

// A style owns its native record from its constructor on; the finalizer frees it (on the finalizer thread: it only
// frees).
void GUIStyle_Init(MonoObject* self)
{
    if (!self)
        RaiseNullException();
    GUIStyle* style = NewWithLabel<GUIStyle>(kMemEditorGui);
    AdoptScriptGUIStyle(style);
    SetWrappedNativePointer(self, style);
}

void GUIStyle_InitCopy(MonoObject* self, MonoObject* other)
{
    if (!self)
        RaiseNullException();
    const GUIStyle& source = ScriptingHandleRef(GetWrappedNative<GUIStyle>(other));
    GUIStyle* style = NewWithLabel<GUIStyle>(kMemEditorGui, source);
    AdoptScriptGUIStyle(style);
    SetWrappedNativePointer(self, style);
}

void GUIStyle_Cleanup(MonoObject* self)
{
    GUIStyle* style = GetWrappedNative<GUIStyle>(self);
    if (!style)
        return;
    SetWrappedNativePointer(self, nullptr);
    ReleaseScriptGUIStyle(style);
}

const char* const kIMGUINames[] = {
    "OrbelEngine.GUIStyle::Init",
    "OrbelEngine.GUIStyle::InitCopy",
    "OrbelEngine.GUIStyle::Cleanup",
    "OrbelEngine.Event::Init",
    "OrbelEngine.Event::InitCopy",
    "OrbelEngine.Event::InitPtr",
    "OrbelEngine.Event::Cleanup",
    "OrbelEngine.Event::Internal_SetNativeEvent",
    "OrbelEngine.Event::get_rawType",
    "OrbelEngine.Event::get_type",
    "OrbelEngine.Event::set_type",
    "OrbelEngine.Event::Use",
    "OrbelEngine.Event::get_displayIndex",
    "OrbelEngine.Event::set_displayIndex",
    "OrbelEngine.GUI::get_depth",
    "OrbelEngine.GUI::set_depth",
    "OrbelEngine.GUIUtility::GetControlID",
    "OrbelEngine.GUIUtility::GetPermanentControlID",
    "OrbelEngine.GUIUtility::Internal_GetHotControl",
    "OrbelEngine.GUIUtility::Internal_SetHotControl",
    "OrbelEngine.GUIUtility::get_keyboardControl",
    "OrbelEngine.GUIUtility::set_keyboardControl",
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

const void* const kIMGUIFunctions[] = {
    InternalCallEntry(&GUIStyle_Init),
    InternalCallEntry(&GUIStyle_InitCopy),
    InternalCallEntry(&GUIStyle_Cleanup),
    InternalCallEntry(&Event_Init),
    InternalCallEntry(&Event_InitCopy),
    InternalCallEntry(&Event_InitPtr),
    InternalCallEntry(&Event_Cleanup),
    InternalCallEntry(&Event_Internal_SetNativeEvent),
    InternalCallEntry(&Event_get_rawType),
    InternalCallEntry(&Event_get_type),
    InternalCallEntry(&Event_set_type),
    InternalCallEntry(&Event_Use),
    InternalCallEntry(&Event_get_displayIndex),
    InternalCallEntry(&Event_set_displayIndex),
    InternalCallEntry(&GUI_get_depth),
    InternalCallEntry(&GUI_set_depth),
    InternalCallEntry(&GUIUtility_GetControlID),
    InternalCallEntry(&GUIUtility_GetPermanentControlID),
    InternalCallEntry(&GUIUtility_Internal_GetHotControl),
    InternalCallEntry(&GUIUtility_Internal_SetHotControl),
    InternalCallEntry(&GUIUtility_get_keyboardControl),
    InternalCallEntry(&GUIUtility_set_keyboardControl),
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
static_assert(sizeof(kIMGUINames) / sizeof(kIMGUINames[0]) == sizeof(kIMGUIFunctions) / sizeof(kIMGUIFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterIMGUIBindings()
{
    RegisterInternalCallFamily(kIMGUINames, kIMGUIFunctions);
    RegisterGUIStyleBindings();
}
