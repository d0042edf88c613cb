#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

class ShaderPropertySheet;
class BuiltinShaderParamValues;

// Property values for render state and program parameters: the material's sheet first, then the global sheet;
// a built-in name (top two bits set) reads the current device's built-in values. Each may report where the value
// came from: the sheet or the global sheet with the value's byte offset, a built-in with its table index, no
// name, or not found. Either sheet may be null.
float ResolveStateValue(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet, FastPropertyName name,
                        FoundShaderValue* found = nullptr);
Vector4f ResolvePropertyVector(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet,
                               FastPropertyName name, FoundShaderValue* found = nullptr);
Matrix4x4f ResolvePropertyMatrix(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet,
                                 FastPropertyName name, FoundShaderValue* found = nullptr);
// A texture of the required dimension (kTexDimAny takes any); not found gives the default texture of that
// dimension.
ShaderTextureValue ResolvePropertyTexture(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet,
                                          FastPropertyName name, int requiredDimension,
                                          FoundShaderValue* found = nullptr);
ComputeBufferID ResolvePropertyBuffer(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet,
                                      FastPropertyName name, FoundShaderValue* found = nullptr);

// The built-in values resolution reads: the current device's, or the ones given (tests, render jobs). Null goes
// back to the current device.
void SetResolveBuiltinValues(const BuiltinShaderParamValues* values);

// The texture module's default texture per dimension (a texture ID 0 until it is installed).
using DefaultTextureQuery = ShaderTextureValue (*)(int dimension);
void SetDefaultTextureForDimensionQuery(DefaultTextureQuery query);
ShaderTextureValue GetDefaultTextureForDimension(int dimension);

// Makes the resolution above the lookup through which parameter buffers are written (done when the area is
// linked).
void InstallShaderPropertyLookup();
