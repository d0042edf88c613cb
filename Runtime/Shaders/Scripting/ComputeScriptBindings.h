#pragma once

// The internal calls of OrbelEngine.ComputeBuffer and OrbelEngine.ComputeShader, and the calls of Material,
// Shader and Graphics that take a compute buffer; added with the modules' internal calls.
void RegisterComputeBindings();

#include "Runtime/Mono/MonoTypes.h"

class ComputeBuffer;

// The native buffer of a managed ComputeBuffer; null for null or a released one.
ComputeBuffer* ScriptingComputeBufferOf(MonoObject* buffer);
