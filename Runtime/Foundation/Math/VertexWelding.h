#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/BoneInfluence.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>

// Indices and the remap are 16-bit, so a welded array holds at most this many vertices.
const size_t kMaxWeldVertices = 65536;

// Merges vertices whose positions are equal as floats (and, when attributes are given, whose weights differ by
// at most 1e-6 and whose bone indices are equal) into the first of them. Kept vertices are compacted in place
// in order of first occurrence; remap receives each input vertex's new index and every index is rewritten.
// Returns true when a vertex was merged; false with the remap the identity and the arrays untouched otherwise.
// attributes is empty or parallel to positions. More than 65536 vertices, an index beyond the vertices or
// attributes of another length are reported and give false with nothing changed.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence>& attributes,
                  dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                         dynamic_array<uint16_t>& remap);
