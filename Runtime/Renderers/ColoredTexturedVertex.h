#pragma once

#include <cstdint>

class MeshVertexFormat;

// The 24-byte vertex of flares and GUI textures: position (3 floats), colour (4 bytes), texture coordinate 0
// (2 floats).
uint32_t ColoredTexturedChannelMask();
MeshVertexFormat& ColoredTexturedVertexFormat();
