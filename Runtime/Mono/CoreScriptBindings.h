#pragma once

// Binding families registered here (each once): the debug log handler (its log lines and logged exceptions).
// Its family's Debug members come with it later. The application family: ApplicationScriptBindings.h.
void RegisterDebugLogHandlerBindings();
// HTML colour texts, and the crash reports this player never keeps (empty answers).
void RegisterColorUtilityBindings();
void RegisterCrashReportBindings();

// What Application.Quit (true) and Application.CancelQuit (false) change: the player's quit request. The player
// installs it, as scripting lies below the player shell; without one both calls do nothing.
using ApplicationQuitRequest = void (*)(bool quit);
void SetApplicationQuitRequest(ApplicationQuitRequest request);

// The quality settings' active colour space; the quality-settings module's family, added by the player program
// with AddInternalCallRegistration until that module exists.
void RegisterQualitySettingsColorSpaceBindings();
