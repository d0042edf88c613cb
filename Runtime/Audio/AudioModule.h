#pragma once

// The audio module: its interface for the rest of the engine is created at module initialisation and freed at
// clean-up (static registration); this registers its component classes with the object model.
void RegisterAudioModuleClassCallbacks();
