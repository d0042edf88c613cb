#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// Windows of three consecutive strip indices with three different values: the strip's real triangles.
size_t CountStripTriangles(const uint16_t* strip, size_t count);
// Appends those triangles to out as a list; odd windows swap their first two indices to keep the winding. The strip
// may lie in out when out already has room for the triangles (growth would move it).
void StripToTriangleList(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& out);
// One strip holding every non-degenerate triangle of the list with its winding: greedy runs along shared edges,
// joined by degenerate windows. False (out left empty) for an empty list, a count not a multiple of 3, or a list
// of degenerate triangles only.
bool Stripify(const uint16_t* indices, size_t count, dynamic_array<uint16_t>& out);
