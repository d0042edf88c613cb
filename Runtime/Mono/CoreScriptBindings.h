#pragma once

// Binding families registered here (each once): the debug log handler, the application's quit request, the
// component's transform and the transform's world position. Their families' other members come with them later.
void RegisterDebugLogHandlerBindings();
void RegisterApplicationQuitBindings();
void RegisterComponentTransformBindings();
void RegisterTransformPositionBindings();
