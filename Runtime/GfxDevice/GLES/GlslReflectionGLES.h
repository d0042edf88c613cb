#pragma once

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

class GLApi;

// Enters the uniform blocks, atomic-counter buffers, uniforms and shader-storage blocks of a linked program into
// the layout. Every sampler gets the next texture unit, set on the program with glUniform1i, so the program must
// be current (and linked) in the current context. The layout starts empty: constant-buffer and counter-buffer
// indexes are the program's own. The name set is handed unchanged to every layout entry.
void ReflectGlslProgramParams(GLApi& api, GLuint program, GpuProgramParamLayout& layout,
                              ShaderPropertyNameSet* names);
