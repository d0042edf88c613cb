#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Win32/DialogHost.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/Input/RawInputManager.h"
#include "Runtime/Player/ScreenSelector.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

namespace {
constexpr int kKeyEscape = 27;
constexpr int kKeyLeftMouse = 323;
constexpr float kJoystickCaptureThreshold = 0.3f;

// A row of the list: an axis and its direction.
struct InputRow
{
    size_t axis;
    bool negative;
};

bool HasRows(const InputAxis& axis)
{
    return axis.type == 0 || axis.type == 2;
}

std::vector<InputRow> CollectRows(const InputAxisArray& axes)
{
    std::vector<InputRow> rows;
    for (size_t i = 0; i < axes.size(); ++i) {
        if (!HasRows(axes[i]))
            continue;
        rows.push_back({i, false});
        if (axes[i].negativeButton != 0)
            rows.push_back({i, true});
    }
    return rows;
}

EngineString JoystickText(const InputAxis& axis)
{
    return "Joystick " + EngineString(std::to_string(axis.joyNum).c_str()) + " axis " +
           EngineString(std::to_string(axis.axis).c_str());
}

int32_t& KeyField(InputAxis& axis, bool negative, bool secondary)
{
    if (secondary)
        return negative ? axis.altNegativeButton : axis.altPositiveButton;
    return negative ? axis.negativeButton : axis.positiveButton;
}

void SetCell(WindowHandle list, int row, int column, const EngineString& text)
{
    WideString wide;
    ConvertUTF8ToWide(text, wide);
    ListViewItem item{row, column, wide.c_str()};
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<uintptr_t>(row), reinterpret_cast<intptr_t>(&item));
}

void InsertColumn(WindowHandle list, int index, const char16_t* title, int width)
{
    ListViewColumn column{width, title};
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(&column));
}

const char* const kKeyPreferences[] = {"__Input Key Pos", "__Input Key Neg", "__Input Key Alt Pos",
                                       "__Input Key Alt Neg"};
constexpr const char* kJoystickNumberPreference = "__Input Joystick Number ";
constexpr const char* kJoystickAxisPreference = "__Input Joystick Axis ";

int32_t* KeyFields(InputAxis& axis, int index)
{
    int32_t* fields[] = {&axis.positiveButton, &axis.negativeButton, &axis.altPositiveButton, &axis.altNegativeButton};
    return fields[index];
}

void WriteKeyPreferences(InputAxis& axis)
{
    for (int i = 0; i < 4; ++i)
        PlayerPrefs::SetString(EngineString(kKeyPreferences[i]) + axis.GetName(), KeyToString(*KeyFields(axis, i)));
}

void WriteJoystickPreferences(const InputAxis& axis)
{
    PlayerPrefs::SetString(kJoystickNumberPreference + axis.GetName(), std::to_string(axis.joyNum).c_str());
    PlayerPrefs::SetString(kJoystickAxisPreference + axis.GetName(), std::to_string(axis.axis).c_str());
}

// The joystick that moved most since the baseline, beyond the threshold; false when none did.
bool FindMovedJoystick(const InputManager& input, const std::vector<std::vector<float>>& baseline, int& joystick,
                       int& axis)
{
    float largest = kJoystickCaptureThreshold;
    bool found = false;
    for (int row = 1; row < kJoystickRowCount; ++row)
        for (int index = 0; index < kJoystickAxisCount; ++index) {
            const float change = std::fabs(input.GetJoystickPosition(row, index) -
                                           baseline[static_cast<size_t>(row)][static_cast<size_t>(index)]);
            if (change > largest) {
                largest = change;
                joystick = row;
                axis = index;
                found = true;
            }
        }
    return found;
}

// What a pass of the capture took from the input layer.
enum class CaptureTurn
{
    kRead,
    kNothingToRead,
    kClosed,
};

// The pending messages go through the input layer's filter and their windows' procedures: the input layer posts the
// prompt's keys and buttons as messages, and its next update hands them to the input manager. A script sets the
// input manager's state itself. Closing the prompt (or a quit) ends the capture.
CaptureTurn PollInput(WindowHandle prompt)
{
    if (!IsInputInitialized())
        return HasDialogScript() ? CaptureTurn::kRead : CaptureTurn::kNothingToRead;
    PumpPlatformInput();
    CaptureTurn turn = CaptureTurn::kRead;
    WindowMessage message;
    while (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The quit stays for the message loop after the dialog.
            PostQuitMessage(static_cast<int>(message.wParam));
            return CaptureTurn::kClosed;
        }
        if (message.window == prompt && message.message == WM_CLOSE) {
            turn = CaptureTurn::kClosed;
            continue;
        }
        // The main window's procedure offers its messages to the input layer itself.
        if (message.window == prompt) {
            bool handled = false;
            ProcessInputMessage(message.window, message.message, message.wParam, message.lParam, handled);
        }
        TranslateMessage(message);
        DispatchMessageA(message);
    }
    ProcessInput();
    return turn;
}

// The input layer as it was before the capture: the game's window keeps its keys once the dialog is gone.
struct InputBinding
{
    WindowHandle window = nullptr;
    bool active = false;
};

InputBinding CurrentInputBinding()
{
    const RawInputManager* raw = GetRawInputManager();
    return raw ? InputBinding{raw->GetWindow(), raw->IsActive()} : InputBinding{};
}

void RestoreInputBinding(const InputBinding& binding)
{
    if (!IsInputInitialized() || !binding.window)
        return;
    SetInputWindowActive(binding.window, binding.active);
    if (binding.active)
        ActivateInput();
    else
        DeactivateInput();
}

void BindInput(WindowHandle window, bool active)
{
    if (!IsInputInitialized())
        return;
    SetInputWindow(window);
    if (active)
        ActivateInput();
    else
        DeactivateInput();
}
} // namespace

EngineString InputKeyDisplayName(int keyCode)
{
    switch (keyCode) {
    case 323:
        return "Left Mouse";
    case 324:
        return "Right Mouse";
    case 325:
        return "Middle Mouse";
    default:
        return KeyToString(keyCode);
    }
}

bool ParseJoystickPreference(const EngineString& text, int32_t& value)
{
    size_t digits = 0;
    int separators = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if ((c == '.' || c == ',') && ++separators == 1)
            continue;
        else
            return false;
    }
    if (digits == 0)
        return false;
    // The leading integer; one beyond int32 is no number.
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE || parsed < std::numeric_limits<int32_t>::min() ||
        parsed > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

void LoadInputOverrides(InputManager& input)
{
    for (InputAxis& axis : input.GetAxes()) {
        if (axis.type == 0) {
            for (int i = 0; i < 4; ++i) {
                const EngineString name = PlayerPrefs::GetString(EngineString(kKeyPreferences[i]) + axis.GetName());
                const int code = StringToKey(name);
                if (code > 0 && code < kKeyCodeCount)
                    *KeyFields(axis, i) = code;
            }
        } else if (axis.type == 2) {
            int32_t value = 0;
            if (ParseJoystickPreference(PlayerPrefs::GetString(kJoystickNumberPreference + axis.GetName()), value))
                axis.joyNum = value;
            if (ParseJoystickPreference(PlayerPrefs::GetString(kJoystickAxisPreference + axis.GetName()), value))
                axis.axis = value;
        }
    }
}

void FillInputList(WindowHandle list, const InputManager& input)
{
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_BORDERSELECT);
    ClientRect client;
    GetClientRect(list, client);
    const int width = (client.right - client.left - 20) / 3;
    InsertColumn(list, 0, u"Control", width);
    InsertColumn(list, 1, u"Primary", width);
    InsertColumn(list, 2, u"Secondary", width);
    const InputAxisArray& axes = input.GetAxes();
    const std::vector<InputRow> rows = CollectRows(axes);
    SendMessageW(list, LVM_SETITEMCOUNT, rows.size(), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        const InputAxis& axis = axes[rows[r].axis];
        const int row = static_cast<int>(r);
        WideString control;
        ConvertUTF8ToWide(axis.GetDescriptiveName(rows[r].negative), control);
        ListViewItem item{row, 0, control.c_str()};
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<intptr_t>(&item));
        if (axis.type == 2) {
            SetCell(list, row, 1, JoystickText(axis));
            continue;
        }
        const bool negative = rows[r].negative;
        SetCell(list, row, 1, InputKeyDisplayName(negative ? axis.negativeButton : axis.positiveButton));
        SetCell(list, row, 2, InputKeyDisplayName(negative ? axis.altNegativeButton : axis.altPositiveButton));
    }
}

bool CaptureInput(WindowHandle owner, int row, int& keyCode, int& joystick, int& axisIndex, InputManager& input)
{
    keyCode = joystick = axisIndex = -1;
    const std::vector<InputRow> rows = CollectRows(input.GetAxes());
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return false;
    const InputAxis& axis = input.GetAxes()[rows[static_cast<size_t>(row)].axis];
    const bool joystickRow = axis.type == 2;
    const EngineString control = axis.GetDescriptiveName(rows[static_cast<size_t>(row)].negative);
    const EngineString prompt = joystickRow ? "Move the joystick axis for:\r\n" + control + " or press escape"
                                            : "Press a button or key for:\r\n" + control;
    WindowHandle selector = GetRootWindow(owner);
    const InputBinding before = CurrentInputBinding();
    WindowHandle dialog = CreateDialogParamA(nullptr, kCapturePromptDialog, selector, nullptr, 0);
    if (!dialog)
        return false;
    WideString text;
    ConvertUTF8ToWide(prompt, text);
    SetWindowTextW(GetDlgItem(dialog, kCapturePromptText), text.c_str());
    ShowWindow(dialog, SW_SHOW);
    BindInput(dialog, true);
    EnableWindow(selector, false);
    input.ClearFrameInput();

    // The joysticks' axes at the first read are what a movement is measured from.
    std::vector<std::vector<float>> baseline;
    bool success = false;
    for (;;) {
        const CaptureTurn turn = PollInput(dialog);
        if (turn == CaptureTurn::kClosed)
            break;
        if (turn == CaptureTurn::kRead && baseline.empty()) {
            baseline.assign(kJoystickRowCount, std::vector<float>(kJoystickAxisCount, 0.0f));
            for (int r = 0; r < kJoystickRowCount; ++r)
                for (int a = 0; a < kJoystickAxisCount; ++a)
                    baseline[static_cast<size_t>(r)][static_cast<size_t>(a)] = input.GetJoystickPosition(r, a);
        } else if (turn == CaptureTurn::kRead && !joystickRow) {
            int code = 0;
            if (input.FindKeyDownThisFrame(code)) {
                keyCode = code;
                break;
            }
        } else if (turn == CaptureTurn::kRead) {
            if (FindMovedJoystick(input, baseline, joystick, axisIndex)) {
                success = true;
                break;
            }
            if (input.GetKey(kKeyEscape) || input.GetKey(kKeyLeftMouse))
                break;
        }
        // Nobody can answer the prompt, or its window was closed: the capture ends with nothing.
        if (!ServeModelessDialog(dialog))
            break;
        if (!baseline.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EnableWindow(selector, true);
    BindInput(selector, false);
    DestroyWindow(dialog);
    RestoreInputBinding(before);
    return joystickRow && success;
}

void ConfigureInputRow(WindowHandle page, WindowHandle list, int row, bool secondary, InputManager& input)
{
    const std::vector<InputRow> rows = CollectRows(input.GetAxes());
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return;
    const InputRow target = rows[static_cast<size_t>(row)];
    const bool joystickRow = input.GetAxes()[target.axis].type == 2;
    if (joystickRow && secondary)
        return;
    int keyCode = -1, joystick = -1, axisIndex = -1;
    const bool captured = CaptureInput(page, row, keyCode, joystick, axisIndex, input);
    InputAxis& axis = input.GetAxes()[target.axis];
    if (joystickRow) {
        if (!captured)
            return;
        axis.joyNum = joystick;
        axis.axis = axisIndex;
        SetCell(list, row, 1, JoystickText(axis));
        WriteJoystickPreferences(axis);
        return;
    }
    // A code outside the key table never reaches an axis.
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
        return;
    KeyField(axis, target.negative, secondary) = keyCode;
    SetCell(list, row, secondary ? 2 : 1, InputKeyDisplayName(keyCode));
    WriteKeyPreferences(axis);
}
