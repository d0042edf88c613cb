#pragma once

#include <cstddef>
#include <cstdint>

// One DXT level into RGBA rows of max(width, 4) texels, max(height, 4) rows: what the Direct3D 11 back-end stages.
// False for a short level or another format (it is then skipped).
bool DecompressTextureLevelToRGBA(const uint8_t* source, size_t sourceSize, int format, int width, int height,
                                  uint8_t* rgba);
// Hands the decompressor to the back-ends that skip levels they cannot take without one.
void InstallTextureDecompressors();
