#pragma once

#include "Platform/Win32/Window.h"

// SIGINT and SIGTERM end the player through its normal quit: the handler only records the signal, and the message
// loop closes the window it was given, which runs the quit sequence and the shutdown. A second SIGINT or SIGTERM
// while the first is still pending ends the process at once (status 128 + the signal), so that a player stuck in a
// script can always be stopped. Scripts may cancel the quit a signal asked for, but only for a while: once the
// hold limit has passed since the first cancelled one, the window is closed again and that quit cannot be
// cancelled.

#include <chrono>

// How long scripts may keep cancelling a quit a signal asked for.
constexpr std::chrono::seconds kSignalQuitHoldLimit{5};

// Installed at the start of the player's life; a signal that comes before the loop waits for it.
void InstallCloseSignalHandlers();
// Puts the previous handlers back and forgets a pending signal.
void RemoveCloseSignalHandlers();
// The window a signal closes (none: the signal stays pending).
void SetCloseSignalWindow(WindowHandle window);

// A signal arrived and its quit has not been refused by a script.
bool IsCloseSignalPending();
// Main thread, in the loop: posts WM_CLOSE to the window once per signal.
void PostPendingCloseRequest();
// A script refused the quit a signal asked for: the player runs on and the next signal is a first one again, but
// the hold limit runs from the first refusal on.
void OnCloseRefused();
// The quit under way was asked by a signal whose hold limit has passed: scripts can no longer cancel it.
bool IsCloseSignalQuitForced();
// Tests shorten the limit (kSignalQuitHoldLimit by default).
void SetSignalQuitHoldLimit(std::chrono::milliseconds limit);
