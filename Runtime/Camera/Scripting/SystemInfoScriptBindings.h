#pragma once

// SystemInfo's members that the graphics device answers: its capabilities record, its kind and, with the build
// settings, whether shadows work. The player program adds the family.
void RegisterSystemInfoGraphicsBindings();

// The device's part of shadow support (shared with the shadow code): render textures, native depth textures,
// render to cube map and some non-power-of-two render textures.
bool ShadowsSupportedByDevice();
