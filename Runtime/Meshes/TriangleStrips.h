#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// Triangle i of a strip is (s[i], s[i+1], s[i+2]) for even i and (s[i+1], s[i], s[i+2]) for odd i; a window with
// a repeated index is no triangle, which is how strips are joined.

// Windows of three consecutive strip indices with three different values: the strip's real triangles.
size_t CountStripTriangles(const uint16_t* strip, size_t count);
// Writes those triangles as a list, in window order; returns the end of what was written.
uint16_t* WriteStripTriangles(const uint16_t* strip, size_t count, uint16_t* out);
uint32_t* WriteStripTriangles(const uint16_t* strip, size_t count, uint32_t* out);
// Grows out by the strip's triangles. The strip may lie in out when out already has room for them (growth would
// move it).
void AppendStripTriangles(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& out);
void AppendStripTriangles(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& out);

// One strip holding every triangle of the list (count / 3 of them; extra indices are ignored) with its winding:
// strips grown greedily along shared edges from the least connected triangles, joined by degenerate windows.
// False, with out empty, for a list without triangles and for one with an edge that three or more triangles
// share. On success out holds exactly the strip.
bool Stripify(const uint32_t* indices, size_t count, dynamic_array<uint32_t>& out);
