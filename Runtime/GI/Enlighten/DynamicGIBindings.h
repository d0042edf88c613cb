#pragma once

// The script calls of DynamicGI (synchronous mode, indirect scale). Registering them also links in the start-up
// registration that makes the real-time GI manager.
void RegisterDynamicGIBindings();

// The indirect scale of the active lightmap settings, clamped to 0-5 with a warning.
void SetDynamicGIIndirectScale(float scale);
