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

namespace {
// Parameters go to the last constant buffer opened, or to the global list before the first.
template <typename Parameter>
void AddParameter(std::vector<ShaderSubProgram::ConstantBuffer>& buffers, std::vector<Parameter>& globals,
                  std::vector<Parameter> ShaderSubProgram::ConstantBuffer::*member, Parameter parameter)
{
    std::vector<Parameter>& list = buffers.empty() ? globals : buffers.back().*member;
    list.push_back(std::move(parameter));
}
} // namespace

void ShaderSubProgram::AddValue(const char* name, int baseType, int index, int columns)
{
    AddParameter(constantBuffers, values, &ConstantBuffer::values, ValueParameter{name, baseType, index, columns});
}

void ShaderSubProgram::AddMatrix(const char* name, int baseType, int index, int rows)
{
    AddParameter(constantBuffers, matrices, &ConstantBuffer::matrices, MatrixParameter{name, baseType, index, rows});
}
