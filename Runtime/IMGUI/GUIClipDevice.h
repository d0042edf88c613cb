#pragma once

#include "Runtime/Foundation/Math/Rectf.h"

class Texture2D;

// The repaint's device side of the clip stack: the projection that maps a group's local coordinates onto the
// screen, and the clip texture with the matrix that cuts drawing to the visible rectangle.

// Installs the clip stack's repaint step (and takes it out).
void InstallGUIClipDevice();
void RemoveGUIClipDevice();
// "_GUIClipTextureMatrix" maps the rectangle onto the texels 1 to 14 of the clip texture.
void SetGUIClipTextureMatrix(const Rectf& rect);
// The 16 x 16 texture "OrbelGUIClip" (opaque inside a one-texel border), published as "_GUIClipTexture"; once.
// The repaint's device step calls it the first time a device exists.
void InitializeGUIClipTexture();
// Null until made.
Texture2D* GetGUIClipTexture();
// Drops the texture (engine clean-up).
void ReleaseGUIClipTexture();
