#pragma once

class Cubemap;
class Texture2D;

// Textures the GI makes for its own use: new engine objects (label "BaseObject"), reset, awoken with mode 4,
// hidden and never saved (hide flags 61), their zero-filled pixels uploaded.

// A plain Texture2D object in the label, reset and awoken with the mode.
Texture2D* CreateTexture2DObject(int awakeMode, int label);
// width x height in format 4 without mip maps, named by the caller. Kinds 2 and 3 take usage 2 and colour-space
// flag 0, the others usage 0 and flag 1; kinds 0, 1, 2 and 7 point filtering. Null when the size is refused.
Texture2D* CreateGITexture(int width, int height, int kind, const char* name);
// size x size faces in format 4, "Orbel GI cubemap", filter mode 2, usage 2, flag 0.
Cubemap* CreateGICubemap(int size, bool mipmaps);
