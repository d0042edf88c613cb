#pragma once

// The camera family's members beyond the command buffers': projection settings and the global camera lists.
void RegisterCameraScriptBindings();
