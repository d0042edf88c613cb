#include "Runtime/Player/Input/ImeMessages.h"

#include "Platform/Input/InputMessages.h"
#include "Platform/Win32/Imm.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <string>

namespace {
// A composition string is read whole: a size the call reports that no composition could have is not believed.
constexpr int32_t kMaxCompositionBytes = 64 * 1024;

std::u16string ReadImeString(HIMC context, uint32_t index)
{
    const int32_t bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0 || bytes > kMaxCompositionBytes)
        return std::u16string();
    std::u16string text(static_cast<size_t>(bytes) / sizeof(char16_t), u'\0');
    const int32_t read = ImmGetCompositionStringW(context, index, text.data(), uint32_t(text.size() * 2));
    text.resize(read > 0 ? static_cast<size_t>(read) / sizeof(char16_t) : 0);
    return text;
}

// Each unit as typed: a character event and the input string.
void TypeImeUnits(WindowHandle window, const std::u16string& units)
{
    for (const char16_t unit : units) {
        SendInputEvent(window, WM_CHAR, unit, 0);
        AppendInputCharacter(static_cast<uint16_t>(unit));
    }
}

// A click ends the composition: what was composed counts as typed, and the input method closes empty.
void CommitImeComposition(WindowHandle window, HIMC context)
{
    TypeImeUnits(window, ReadImeString(context, GCS_COMPSTR));
    ImmSetOpenStatus(context, false);
    ImmSetCompositionStringW(context, SCS_SETSTR, nullptr, 0, nullptr, 0);
}

void OnImeComposition(WindowHandle window, HIMC context, InputManager& input, intptr_t lParam)
{
    const std::u16string composing = ReadImeString(context, GCS_COMPSTR);
    if (!composing.empty()) {
        EngineString utf8;
        ConvertUTF16toUTF8(std::u16string_view(composing), utf8);
        input.SetCompositionString(utf8.c_str());
        // An empty key event makes text fields redraw with the composition.
        InputEvent redraw;
        redraw.type = InputEvent::kKeyDown;
        redraw.keyCode = 0;
        redraw.character = 0;
        GetGUIEventManager().QueueEvent(redraw);
    }
    if (lParam & GCS_RESULTSTR)
        TypeImeUnits(window, ReadImeString(context, GCS_RESULTSTR));
}

bool OnImeNotify(HIMC context, InputManager& input, uintptr_t wParam)
{
    if (wParam == IMN_SETCONVERSIONMODE) {
        uint32_t conversion = 0, sentence = 0;
        ImmGetConversionStatus(context, &conversion, &sentence);
        input.SetIMEIsSelected((conversion & IME_CMODE_NATIVE) != 0);
    }
    const ScreenManagerWin* screen = GetScreenManager();
    const bool candidates =
        wParam == IMN_CHANGECANDIDATE || wParam == IMN_CLOSECANDIDATE || wParam == IMN_OPENCANDIDATE;
    return candidates && screen && screen->IsFullscreen();
}

bool OnImeRequest(WindowHandle window, const InputManager& input, uintptr_t wParam, intptr_t lParam)
{
    auto* position = reinterpret_cast<IMECHARPOSITION*>(lParam);
    if (wParam != IMR_QUERYCHARPOSITION || !position)
        return false;
    WindowRect frame;
    GetWindowRect(window, frame);
    const Vector2f cursor = input.GetCompositionCursorPos();
    position->ptX = static_cast<int32_t>(cursor.x) + frame.left;
    position->ptY = static_cast<int32_t>(cursor.y) + frame.top + 30;
    return true;
}

bool DispatchImeMessage(WindowHandle window, HIMC context, InputManager& input, uint32_t message, uintptr_t wParam,
                        intptr_t lParam, intptr_t& result)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        CommitImeComposition(window, context);
        return false;
    case WM_IME_STARTCOMPOSITION:
        result = 0;
        return true;
    case WM_IME_ENDCOMPOSITION:
        input.SetCompositionString("");
        return false;
    case WM_IME_COMPOSITION:
        OnImeComposition(window, context, input, lParam);
        result = 0;
        return true;
    case WM_IME_NOTIFY:
        if (!OnImeNotify(context, input, wParam))
            return false;
        result = 0;
        return true;
    case WM_IME_REQUEST:
        if (!OnImeRequest(window, input, wParam, lParam))
            return false;
        result = 1;
        return true;
    default:
        return false;
    }
}
} // namespace

bool HandleImeMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result)
{
    HIMC context = ImmGetContext(window);
    InputManager* input = GetInputManager();
    if (!input) {
        ImmReleaseContext(window, context);
        return false;
    }
    // Composition is always allowed: a window left without a context gets its default one back.
    if (!context) {
        ImmAssociateContextEx(window, nullptr, IACE_DEFAULT);
        context = ImmGetContext(window);
    }
    const bool handled = DispatchImeMessage(window, context, *input, message, wParam, lParam, result);
    ImmReleaseContext(window, context);
    return handled;
}

void AppendInputCharacter(uint16_t unit)
{
    InputManager* input = GetInputManager();
    if (!input || (unit >= 0xD800 && unit <= 0xDFFF))
        return;
    EngineString utf8;
    const char16_t wide = static_cast<char16_t>(unit);
    ConvertUTF16toUTF8(std::u16string_view(&wide, 1), utf8);
    input->AppendInputString(utf8.c_str());
}
