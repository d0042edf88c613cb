#pragma once

// Installs the legacy OpenGL device as the creator of renderer kind 0. Its own header, free of GL declarations, so
// that code which includes the core device's GL headers can register it too.
void RegisterGfxDeviceGLCreator();
