#pragma once

// Binding families registered here (each once): the debug log handler, the application's quit request and the
// transform's world position. Their families' other members come with them later.
void RegisterDebugLogHandlerBindings();
void RegisterApplicationQuitBindings();
void RegisterTransformPositionBindings();
