#pragma once

#include "Runtime/Mono/MonoTypes.h"

// The managed CanvasRenderer's conversions between a list of UIVertex and one list per vertex field. Every list
// is checked (a List of the right element type, not null) before any is written, so a refused call changes
// nothing; counts are read only as far as each backing array reaches.
void SplitUIVertexStreams(MonoObject* vertices, MonoObject* positions, MonoObject* colors, MonoObject* uv0S,
                          MonoObject* uv1S, MonoObject* normals, MonoObject* tangents);
void SplitIndicesStreams(MonoObject* vertices, MonoObject* indices);
// An index outside any stream raises ArgumentException naming it, the vertex list unchanged.
void CreateUIVertexStream(MonoObject* vertices, MonoObject* positions, MonoObject* colors, MonoObject* uv0S,
                          MonoObject* uv1S, MonoObject* normals, MonoObject* tangents, MonoObject* indices);
