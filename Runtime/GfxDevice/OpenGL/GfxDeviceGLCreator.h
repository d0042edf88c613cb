#pragma once

// Installs the legacy OpenGL device as the creator of renderer kind 0. Its own header, free of GL declarations, so
// that code which includes the core device's GL headers can register it too.
void RegisterGfxDeviceGLCreator();

// Where the legacy device's back buffer takes its size when the screen's context changes: the player's screen
// (width and height of its back buffer); null when there is no screen. False leaves the size as it was.
using GfxDeviceGLScreenSizeQuery = bool (*)(int& width, int& height);
void SetGfxDeviceGLScreenSizeQuery(GfxDeviceGLScreenSizeQuery query);
