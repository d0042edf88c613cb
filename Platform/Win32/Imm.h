#pragma once

#include "Platform/Win32/Window.h"

#include <cstdint>

// The input method manager of the stand-in: one input context per window, associated at the window's creation,
// holding the open status, the conversion mode, the text being composed and the last finished result (UTF-16).
// The system's side (SDL2's text editing, or a test) drives it through SendImeComposition and SendImeResult.
// Main thread only.

constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;
constexpr uint32_t WM_IME_REQUEST = 0x0288;

constexpr uint32_t GCS_COMPSTR = 0x0008;
constexpr uint32_t GCS_RESULTSTR = 0x0800;
constexpr uint32_t SCS_SETSTR = 0x0009;
constexpr uint32_t IACE_DEFAULT = 0x0010;
constexpr uint32_t IME_CMODE_NATIVE = 0x0001;

constexpr uintptr_t IMN_CHANGECANDIDATE = 3;
constexpr uintptr_t IMN_CLOSECANDIDATE = 4;
constexpr uintptr_t IMN_OPENCANDIDATE = 5;
constexpr uintptr_t IMN_SETCONVERSIONMODE = 6;
constexpr uintptr_t IMR_QUERYCHARPOSITION = 6;

struct InputContext;
using HIMC = InputContext*;

struct IMECHARPOSITION
{
    uint32_t dwSize = sizeof(IMECHARPOSITION);
    uint32_t dwCharPos = 0;
    int32_t ptX = 0;
    int32_t ptY = 0;
    uint32_t cLineHeight = 0;
    WindowRect rcDocument;
};

// Null for a window without an associated context.
HIMC ImmGetContext(WindowHandle window);
bool ImmReleaseContext(WindowHandle window, HIMC context);
// IACE_DEFAULT associates the window's default context; a null context with no flags removes the association.
bool ImmAssociateContextEx(WindowHandle window, HIMC context, uint32_t flags);
// GCS_COMPSTR or GCS_RESULTSTR: the byte size of the string (no terminator); with a buffer, at most bufferBytes of
// it are copied. -1 for another index or no context.
int32_t ImmGetCompositionStringW(HIMC context, uint32_t index, void* buffer, uint32_t bufferBytes);
bool ImmSetOpenStatus(HIMC context, bool open);
bool ImmGetOpenStatus(HIMC context);
// SCS_SETSTR replaces the text being composed (compositionBytes of UTF-16; none empties it).
bool ImmSetCompositionStringW(HIMC context, uint32_t index, const void* composition, uint32_t compositionBytes,
                              const void* reading, uint32_t readingBytes);
bool ImmGetConversionStatus(HIMC context, uint32_t* conversion, uint32_t* sentence);
bool ImmSetConversionStatus(HIMC context, uint32_t conversion, uint32_t sentence);

// The system's side. The text being composed changed (UTF-8): WM_IME_STARTCOMPOSITION when none was in progress,
// then WM_IME_COMPOSITION with GCS_COMPSTR. Both are sent, as the system does, so that the window reads each
// string before the next replaces it.
void SendImeComposition(WindowHandle window, const char* utf8);
// The composition finished with the text: WM_IME_COMPOSITION with GCS_RESULTSTR, then WM_IME_ENDCOMPOSITION.
void SendImeResult(WindowHandle window, const char* utf8);
// Whether a composition is in progress (started and neither finished nor emptied).
bool IsImeComposing(WindowHandle window);

// The window's context goes with it (DestroyWindow); all contexts go (tests).
void ForgetWindowInputContext(WindowHandle window);
void ResetInputContexts();
