#include "Platform/Win32/Imm.h"

#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

struct InputContext
{
    bool open = true;
    bool composing = false;
    uint32_t conversion = 0;
    uint32_t sentence = 0;
    std::u16string composition;
    std::u16string result;
};

namespace {
struct WindowContext
{
    std::unique_ptr<InputContext> context = std::make_unique<InputContext>();
    bool associated = true;
};

std::map<WindowHandle, WindowContext>& Contexts()
{
    static std::map<WindowHandle, WindowContext> contexts;
    return contexts;
}

// A window's record, made on first need: every window starts with its default context associated.
WindowContext* ContextOf(WindowHandle window)
{
    if (!IsWindow(window))
        return nullptr;
    return &Contexts()[window];
}

bool IsKnownContext(HIMC context)
{
    if (!context)
        return false;
    for (const auto& entry : Contexts())
        if (entry.second.context.get() == context)
            return true;
    return false;
}

std::u16string ToWide(const char* utf8)
{
    WideString wide;
    if (utf8)
        ConvertUTF8toUTF16(utf8, wide);
    return std::u16string(wide.data(), wide.size());
}

// What the user sees of the system's composition goes with the stand-in's.
void ClearSystemComposition()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_ClearComposition();
}
} // namespace

HIMC ImmGetContext(WindowHandle window)
{
    WindowContext* record = ContextOf(window);
    return record && record->associated ? record->context.get() : nullptr;
}

bool ImmReleaseContext(WindowHandle window, HIMC context)
{
    return IsWindow(window) && IsKnownContext(context);
}

bool ImmAssociateContextEx(WindowHandle window, HIMC context, uint32_t flags)
{
    WindowContext* record = ContextOf(window);
    if (!record)
        return false;
    if (flags & IACE_DEFAULT)
        record->associated = true;
    else if (!context && flags == 0)
        record->associated = false;
    else
        record->associated = context == record->context.get();
    return true;
}

int32_t ImmGetCompositionStringW(HIMC context, uint32_t index, void* buffer, uint32_t bufferBytes)
{
    if (!IsKnownContext(context) || (index != GCS_COMPSTR && index != GCS_RESULTSTR))
        return -1;
    const std::u16string& text = index == GCS_COMPSTR ? context->composition : context->result;
    const size_t bytes = text.size() * sizeof(char16_t);
    if (!buffer || bufferBytes == 0)
        return static_cast<int32_t>(bytes);
    const size_t copied = std::min<size_t>(bytes, bufferBytes);
    std::memcpy(buffer, text.data(), copied);
    return static_cast<int32_t>(copied);
}

bool ImmSetOpenStatus(HIMC context, bool open)
{
    if (!IsKnownContext(context))
        return false;
    context->open = open;
    if (!open) {
        context->composing = false;
        context->composition.clear();
        ClearSystemComposition();
    }
    return true;
}

bool ImmGetOpenStatus(HIMC context)
{
    return IsKnownContext(context) && context->open;
}

bool ImmSetCompositionStringW(HIMC context, uint32_t index, const void* composition, uint32_t compositionBytes,
                              const void*, uint32_t)
{
    if (!IsKnownContext(context) || index != SCS_SETSTR)
        return false;
    const size_t units = composition ? compositionBytes / sizeof(char16_t) : 0;
    context->composition.assign(static_cast<const char16_t*>(composition), units);
    if (context->composition.empty()) {
        context->composing = false;
        ClearSystemComposition();
    }
    return true;
}

bool ImmGetConversionStatus(HIMC context, uint32_t* conversion, uint32_t* sentence)
{
    if (!IsKnownContext(context))
        return false;
    if (conversion)
        *conversion = context->conversion;
    if (sentence)
        *sentence = context->sentence;
    return true;
}

bool ImmSetConversionStatus(HIMC context, uint32_t conversion, uint32_t sentence)
{
    if (!IsKnownContext(context))
        return false;
    context->conversion = conversion;
    context->sentence = sentence;
    return true;
}

void SendImeComposition(WindowHandle window, const char* utf8)
{
    WindowContext* record = ContextOf(window);
    if (!record)
        return;
    InputContext& context = *record->context;
    context.composition = ToWide(utf8);
    if (!context.composing) {
        context.composing = true;
        SendMessageW(window, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
}

void SendImeResult(WindowHandle window, const char* utf8)
{
    WindowContext* record = ContextOf(window);
    if (!record)
        return;
    InputContext& context = *record->context;
    context.composition.clear();
    context.result = ToWide(utf8);
    context.composing = false;
    SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    SendMessageW(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

bool IsImeComposing(WindowHandle window)
{
    WindowContext* record = ContextOf(window);
    return record && record->context->composing;
}

void ForgetWindowInputContext(WindowHandle window)
{
    Contexts().erase(window);
}

void ResetInputContexts()
{
    Contexts().clear();
}
