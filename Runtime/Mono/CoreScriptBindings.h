#pragma once

// Binding families registered here (each once): the debug log handler, the application's quit request and the
// transform's world position. Their families' other members come with them later.
void RegisterDebugLogHandlerBindings();
void RegisterApplicationQuitBindings();
void RegisterTransformPositionBindings();

// What Application.Quit (true) and Application.CancelQuit (false) change: the player's quit request. The player
// installs it, as scripting lies below the player shell; without one both calls do nothing.
using ApplicationQuitRequest = void (*)(bool quit);
void SetApplicationQuitRequest(ApplicationQuitRequest request);
