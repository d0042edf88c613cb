#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

// The triangles of one 17 x 17-vertex terrain patch, vertex (i, j) at 17 i + j (i along x, j along z). An edge
// mask bit set keeps that edge at full resolution; a clear bit stitches it to a coarser neighbour, using only its
// even vertices. Bits: 0 left (-x), 1 right (+x), 2 top (+z), 3 bottom (-z).
constexpr int kPatchEdgeMaskCount = 16;
constexpr int kPatchVertexSide = 17;
constexpr int kPatchVertexCount = kPatchVertexSide * kPatchVertexSide;

// The mask's triangle list in build order: the stitched edges, the corners, then the plain quads.
void BuildPatchTriangleList(int edgeMask, dynamic_array<uint16_t>& out);

// The mask's list as one strip, built once per process on first use; empty when it did not stripify into one.
// A mask outside 0..15 answers an empty strip.
const dynamic_array<uint16_t>& GetPatchIndexStrip(int edgeMask);
