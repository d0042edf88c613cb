// Internal calls of OrbelEngine.Input that read the input manager. Key codes, key names, mouse buttons and touch
// indices come from scripts: each is checked and raises an argument exception before anything is read.
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/Input/TouchTracker.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/KeyNames.h"

#include <cstdio>

namespace {
constexpr int kInputFirstMouseButtonKey = 323;
constexpr uint32_t kInputLastMouseButton = 6;

// Queries before the input manager exists read an idle input.
const InputManager* Input_Manager()
{
    return GetInputManager();
}

// 0 is no key (false without error); codes outside 1 to 569 raise.
int Input_CheckedKeyCode(int32_t key)
{
    if (key < 0 || key >= kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    return key;
}

int Input_CheckedKeyName(MonoString* name)
{
    char unknown[kScriptingExceptionMessageSize];
    int code = 0;
    {
        const EngineString text = ScriptingStringArg(name).ToUTF8();
        code = StringToKey(std::string_view(text.c_str(), text.size()));
        // The raise skips destructors: the name is copied out of the engine string first.
        if (code == 0)
            std::snprintf(unknown, sizeof(unknown), "%s", text.c_str());
    }
    if (code == 0)
        RaiseArgumentException("Input Key named: %s is unknown", unknown);
    return code;
}

int Input_CheckedMouseButton(int32_t button)
{
    if (static_cast<uint32_t>(button) > kInputLastMouseButton)
        RaiseArgumentException("Invalid mouse button index.");
    return kInputFirstMouseButtonKey + button;
}

bool Input_Held(int code)
{
    const InputManager* input = Input_Manager();
    return code != 0 && input && input->GetKey(code);
}

bool Input_Down(int code)
{
    const InputManager* input = Input_Manager();
    return code != 0 && input && input->GetKeyDown(code);
}

bool Input_Up(int code)
{
    const InputManager* input = Input_Manager();
    return code != 0 && input && input->GetKeyUp(code);
}

int32_t Input_GetKeyInt(int32_t key)
{
    return Input_Held(Input_CheckedKeyCode(key));
}

int32_t Input_GetKeyDownInt(int32_t key)
{
    return Input_Down(Input_CheckedKeyCode(key));
}

int32_t Input_GetKeyUpInt(int32_t key)
{
    return Input_Up(Input_CheckedKeyCode(key));
}

int32_t Input_GetKeyString(MonoString* name)
{
    return Input_Held(Input_CheckedKeyName(name));
}

int32_t Input_GetKeyDownString(MonoString* name)
{
    return Input_Down(Input_CheckedKeyName(name));
}

int32_t Input_GetKeyUpString(MonoString* name)
{
    return Input_Up(Input_CheckedKeyName(name));
}

int32_t Input_GetMouseButton(int32_t button)
{
    return Input_Held(Input_CheckedMouseButton(button));
}

int32_t Input_GetMouseButtonDown(int32_t button)
{
    return Input_Down(Input_CheckedMouseButton(button));
}

int32_t Input_GetMouseButtonUp(int32_t button)
{
    return Input_Up(Input_CheckedMouseButton(button));
}

int32_t Input_get_anyKey()
{
    const InputManager* input = Input_Manager();
    return input && input->GetAnyKey();
}

int32_t Input_get_anyKeyDown()
{
    const InputManager* input = Input_Manager();
    return input && input->GetAnyKeyThisFrame();
}

void Input_ResetInputAxes()
{
    ResetInputAxes();
}

float Input_GetAxis(MonoString* name)
{
    const InputManager* input = Input_Manager();
    return input ? input->GetAxis(ScriptingStringArg(name).ToUTF8().c_str()) : 0.0f;
}

float Input_GetAxisRaw(MonoString* name)
{
    const InputManager* input = Input_Manager();
    return input ? input->GetAxisRaw(ScriptingStringArg(name).ToUTF8().c_str()) : 0.0f;
}

int32_t Input_GetButton(MonoString* name)
{
    const InputManager* input = Input_Manager();
    return input && input->GetButton(ScriptingStringArg(name).ToUTF8().c_str());
}

int32_t Input_GetButtonDown(MonoString* name)
{
    const InputManager* input = Input_Manager();
    return input && input->GetButtonDown(ScriptingStringArg(name).ToUTF8().c_str());
}

int32_t Input_GetButtonUp(MonoString* name)
{
    const InputManager* input = Input_Manager();
    return input && input->GetButtonUp(ScriptingStringArg(name).ToUTF8().c_str());
}

// One name per joystick number; an unplugged joystick's is empty.
MonoArray* Input_GetJoystickNames()
{
    std::vector<std::string> names;
    GetJoystickNames(names);
    MonoEntryPoints& mono = Mono();
    MonoArray* array = mono.mono_array_new(mono.mono_domain_get(), mono.mono_get_string_class(), names.size());
    if (!array)
        return nullptr;
    for (size_t index = 0; index < names.size(); ++index)
        mono.mono_gc_wbarrier_generic_store(
            mono.mono_array_addr_with_size(array, sizeof(MonoObject*), index),
            reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(names[index].c_str())));
    return array;
}

void Input_INTERNAL_get_mousePosition(Vector3f* result)
{
    const InputManager* input = Input_Manager();
    const Vector2f position = input ? input->GetMousePosition() : Vector2f();
    *result = Vector3f(position.x, position.y, 0.0f);
}

void Input_INTERNAL_get_mouseScrollDelta(Vector2f* result)
{
    const InputManager* input = Input_Manager();
    *result = input ? input->GetMouseScrollDelta() : Vector2f();
}

MonoString* Input_TextResult(const EngineString& text)
{
    return ScriptingStringFromUTF8WithLength(text.c_str(), text.size());
}

MonoString* Input_get_inputString()
{
    const InputManager* input = Input_Manager();
    return input ? Input_TextResult(input->GetInputString()) : Input_TextResult(EngineString());
}

MonoString* Input_get_compositionString()
{
    const InputManager* input = Input_Manager();
    return input ? Input_TextResult(input->GetCompositionString()) : Input_TextResult(EngineString());
}

void Input_INTERNAL_get_compositionCursorPos(Vector2f* result)
{
    const InputManager* input = Input_Manager();
    *result = input ? input->GetCompositionCursorPos() : Vector2f();
}

void Input_INTERNAL_set_compositionCursorPos(const Vector2f* position)
{
    if (InputManager* input = GetInputManager())
        input->SetCompositionCursorPos(*position);
}

int32_t Input_get_imeCompositionMode()
{
    const InputManager* input = Input_Manager();
    return input ? input->GetIMECompositionMode() : 0;
}

void Input_set_imeCompositionMode(int32_t mode)
{
    if (InputManager* input = GetInputManager())
        input->SetIMECompositionMode(mode);
}

int32_t Input_get_imeIsSelected()
{
    const InputManager* input = Input_Manager();
    return input && input->GetIMEIsSelected();
}

int32_t Input_get_eatKeyPressOnTextFieldFocus()
{
    const InputManager* input = Input_Manager();
    return input && input->GetEatKeyPressOnTextFieldFocus();
}

void Input_set_eatKeyPressOnTextFieldFocus(int32_t eat)
{
    if (InputManager* input = GetInputManager())
        input->SetEatKeyPressOnTextFieldFocus(ScriptingBoolArg(eat));
}

int32_t Input_get_simulateMouseWithTouches()
{
    const InputManager* input = Input_Manager();
    return input && input->GetSimulateMouseWithTouches();
}

void Input_set_simulateMouseWithTouches(int32_t simulate)
{
    if (InputManager* input = GetInputManager())
        input->SetSimulateMouseWithTouches(ScriptingBoolArg(simulate));
}

// Touches come from the platform layer's tracker: none, and no mouse, while input is not initialised.
int32_t Input_get_touchCount()
{
    return GetTouchCount();
}

void Input_INTERNAL_CALL_GetTouch(int32_t index, Touch* touch)
{
    if (index < 0 || index >= GetTouchCount())
        RaiseArgumentException("Index out of bounds.");
    Touch found;
    if (!GetTouch(index, found))
        RaiseEngineException("Internal error.");
    *touch = found;
}

int32_t Input_get_multiTouchEnabled()
{
    return IsMultiTouchEnabled();
}

void Input_set_multiTouchEnabled(int32_t enabled)
{
    SetMultiTouchEnabled(ScriptingBoolArg(enabled));
}

int32_t Input_get_mousePresent()
{
    return IsMousePresent();
}

const char* const kInputNames[] = {
    "OrbelEngine.Input::GetKeyInt",
    "OrbelEngine.Input::GetKeyDownInt",
    "OrbelEngine.Input::GetKeyUpInt",
    "OrbelEngine.Input::GetKeyString",
    "OrbelEngine.Input::GetKeyDownString",
    "OrbelEngine.Input::GetKeyUpString",
    "OrbelEngine.Input::GetMouseButton",
    "OrbelEngine.Input::GetMouseButtonDown",
    "OrbelEngine.Input::GetMouseButtonUp",
    "OrbelEngine.Input::get_anyKey",
    "OrbelEngine.Input::get_anyKeyDown",
    "OrbelEngine.Input::ResetInputAxes",
    "OrbelEngine.Input::GetAxis",
    "OrbelEngine.Input::GetAxisRaw",
    "OrbelEngine.Input::GetButton",
    "OrbelEngine.Input::GetButtonDown",
    "OrbelEngine.Input::GetButtonUp",
    "OrbelEngine.Input::GetJoystickNames",
    "OrbelEngine.Input::INTERNAL_get_mousePosition",
    "OrbelEngine.Input::INTERNAL_get_mouseScrollDelta",
    "OrbelEngine.Input::get_mousePresent",
    "OrbelEngine.Input::get_inputString",
    "OrbelEngine.Input::get_compositionString",
    "OrbelEngine.Input::INTERNAL_get_compositionCursorPos",
    "OrbelEngine.Input::INTERNAL_set_compositionCursorPos",
    "OrbelEngine.Input::get_imeCompositionMode",
    "OrbelEngine.Input::set_imeCompositionMode",
    "OrbelEngine.Input::get_imeIsSelected",
    "OrbelEngine.Input::get_eatKeyPressOnTextFieldFocus",
    "OrbelEngine.Input::set_eatKeyPressOnTextFieldFocus",
    "OrbelEngine.Input::get_simulateMouseWithTouches",
    "OrbelEngine.Input::set_simulateMouseWithTouches",
    "OrbelEngine.Input::get_touchCount",
    "OrbelEngine.Input::INTERNAL_CALL_GetTouch",
    "OrbelEngine.Input::get_multiTouchEnabled",
    "OrbelEngine.Input::set_multiTouchEnabled",
    nullptr,
};

const void* const kInputFunctions[] = {
    reinterpret_cast<const void*>(&Input_GetKeyInt),
    reinterpret_cast<const void*>(&Input_GetKeyDownInt),
    reinterpret_cast<const void*>(&Input_GetKeyUpInt),
    reinterpret_cast<const void*>(&Input_GetKeyString),
    reinterpret_cast<const void*>(&Input_GetKeyDownString),
    reinterpret_cast<const void*>(&Input_GetKeyUpString),
    reinterpret_cast<const void*>(&Input_GetMouseButton),
    reinterpret_cast<const void*>(&Input_GetMouseButtonDown),
    reinterpret_cast<const void*>(&Input_GetMouseButtonUp),
    reinterpret_cast<const void*>(&Input_get_anyKey),
    reinterpret_cast<const void*>(&Input_get_anyKeyDown),
    reinterpret_cast<const void*>(&Input_ResetInputAxes),
    reinterpret_cast<const void*>(&Input_GetAxis),
    reinterpret_cast<const void*>(&Input_GetAxisRaw),
    reinterpret_cast<const void*>(&Input_GetButton),
    reinterpret_cast<const void*>(&Input_GetButtonDown),
    reinterpret_cast<const void*>(&Input_GetButtonUp),
    reinterpret_cast<const void*>(&Input_GetJoystickNames),
    reinterpret_cast<const void*>(&Input_INTERNAL_get_mousePosition),
    reinterpret_cast<const void*>(&Input_INTERNAL_get_mouseScrollDelta),
    reinterpret_cast<const void*>(&Input_get_mousePresent),
    reinterpret_cast<const void*>(&Input_get_inputString),
    reinterpret_cast<const void*>(&Input_get_compositionString),
    reinterpret_cast<const void*>(&Input_INTERNAL_get_compositionCursorPos),
    reinterpret_cast<const void*>(&Input_INTERNAL_set_compositionCursorPos),
    reinterpret_cast<const void*>(&Input_get_imeCompositionMode),
    reinterpret_cast<const void*>(&Input_set_imeCompositionMode),
    reinterpret_cast<const void*>(&Input_get_imeIsSelected),
    reinterpret_cast<const void*>(&Input_get_eatKeyPressOnTextFieldFocus),
    reinterpret_cast<const void*>(&Input_set_eatKeyPressOnTextFieldFocus),
    reinterpret_cast<const void*>(&Input_get_simulateMouseWithTouches),
    reinterpret_cast<const void*>(&Input_set_simulateMouseWithTouches),
    reinterpret_cast<const void*>(&Input_get_touchCount),
    reinterpret_cast<const void*>(&Input_INTERNAL_CALL_GetTouch),
    reinterpret_cast<const void*>(&Input_get_multiTouchEnabled),
    reinterpret_cast<const void*>(&Input_set_multiTouchEnabled),
};
static_assert(sizeof(kInputNames) / sizeof(kInputNames[0]) == sizeof(kInputFunctions) / sizeof(kInputFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterInputBindings()
{
    RegisterInternalCallFamily(kInputNames, kInputFunctions);
}
