#pragma once

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class GfxDevice;
class ShaderProgram;
class ShaderSubProgram;
struct ShaderProgramVariant;

// The shader whose programs are built: names messages and device programs, and holds the decompressed
// compiled block that records from shader text may point into.
struct ShaderProgramSource
{
    const char* name = nullptr; // null: messages say "<unknown shader>"
    int instanceID = 0;
    const uint8_t* compiledData = nullptr;
    size_t compiledSize = 0;
};

// Whether the current device runs the program type. Types this player does not know are outdated data and
// are reported; types it knows but the device cannot run are refused silently. The Null device takes all.
bool CheckProgramTypeUsable(int programType, const ShaderProgramSource* source);

// A variant with its parameter layout and channel map, or null when its program type is not usable. A record
// that names compiled data is replaced by that data when it can be read.
std::unique_ptr<ShaderProgramVariant> CreateProgramVariant(GfxDevice& device, const ShaderSubProgram& record,
                                                           ShaderPropertyNameSet& usedProperties,
                                                           const ShaderProgramSource* source);

// The stage program of one pass from its sub-programs; the variant at position 0 gets its device program now,
// the others when first chosen. The caller owns the returned reference.
ShaderProgram* BuildStagePrograms(GfxDevice& device, const std::vector<std::unique_ptr<ShaderSubProgram>>& records,
                                  int stage, int compiledProgramReference, ShaderPropertyNameSet& usedProperties,
                                  const ShaderProgramSource* source);

// The program creator stage programs use (CreateVariantProgramFunc): makes the device program once, names it,
// and frees the code and the name afterwards.
void CreateVariantGpuProgram(GfxDevice& device, ShaderProgramVariant& variant, void* userData);
