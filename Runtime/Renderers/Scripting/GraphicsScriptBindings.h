#pragma once

// The Graphics, GL and RenderBufferHelper members of the scripting API: draws outside the camera loop, blits,
// render targets, immediate mode and its matrix stacks.
void RegisterGraphicsScriptBindings();
