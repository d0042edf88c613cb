#include "Runtime/Shaders/ShaderSubProgram.h"

ShaderChannelBindings::ShaderChannelBindings()
{
    for (int& source : sources)
        source = kShaderChannelNone;
}

void ShaderChannelBindings::Bind(int source, int target)
{
    if (target >= 0 && target < kVertexCompCount) {
        sources[target] = source;
        targetMask |= 1u << target;
    }
    // An unknown source name has no bit to set.
    if (source >= 0 && source < 32)
        sourceMask |= 1u << source;
}

void ShaderSubProgram::AddValue(const char* name, int baseType, int index, int columns)
{
    ValueParameter parameter{name, baseType, index, columns};
    if (constantBuffers.empty())
        values.push_back(std::move(parameter));
    else
        constantBuffers.back().values.push_back(std::move(parameter));
}

void ShaderSubProgram::AddMatrix(const char* name, int baseType, int index, int rows)
{
    MatrixParameter parameter{name, baseType, index, rows};
    if (constantBuffers.empty())
        matrices.push_back(std::move(parameter));
    else
        constantBuffers.back().matrices.push_back(std::move(parameter));
}
