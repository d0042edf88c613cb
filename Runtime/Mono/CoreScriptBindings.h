#pragma once

// Binding families registered here (each once): the debug log handler, the application's quit request and
// persistent data folder and the transform's world position. Their families' other members come with them later.
void RegisterDebugLogHandlerBindings();
void RegisterApplicationQuitBindings();
void RegisterTransformPositionBindings();

// The quality settings' active colour space; the quality-settings module's family, added by the player program
// with AddInternalCallRegistration until that module exists.
void RegisterQualitySettingsColorSpaceBindings();
