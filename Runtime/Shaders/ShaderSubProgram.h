#pragma once

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

#include <string>
#include <vector>

// Which mesh channel feeds each vertex input target.
struct ShaderChannelBindings
{
    int sources[kVertexCompCount];
    unsigned int targetMask = 0;
    unsigned int sourceMask = 0;

    ShaderChannelBindings();
    // Binds a source channel to a target; target kVertexCompNone only marks the source. Out-of-range numbers
    // change nothing they cannot name.
    void Bind(int source, int target);
};

// One compiled-program variant as a shader names it: code, bindings, keywords and parameter layout.
// A class, as the graphics device declares it.
class ShaderSubProgram
{
public:
    enum BaseType
    {
        kFloat = 0,
        kInt = 1,
        kBool = 2,
        kHalf = 3,
        kShort = 4,
    };
    struct ValueParameter
    {
        std::string name;
        int baseType;
        int index;
        int columns;
    };
    struct MatrixParameter
    {
        std::string name;
        int baseType;
        int index;
        int rows;
    };
    struct Texture
    {
        std::string name;
        int textureUnit;
        int samplerUnit;
        int dimension;
    };
    struct Binding
    {
        std::string name;
        int index;
    };
    struct ConstantBuffer
    {
        std::string name;
        int size;
        std::vector<MatrixParameter> matrices;
        std::vector<ValueParameter> values;
    };

    // GpuProgramType of compiled records; 0 for records from shader text.
    int programType = 0;
    std::string code;
    int compiledProgramIndex = -1;
    ShaderChannelBindings bindings;
    KeywordMask keywords;
    std::vector<ValueParameter> values;
    std::vector<MatrixParameter> matrices;
    std::vector<Texture> textures;
    std::vector<Binding> buffers;
    std::vector<ConstantBuffer> constantBuffers;
    std::vector<Binding> constantBufferBindings;

    // Parameters go to the last constant buffer opened, or to the global lists before the first.
    void AddValue(const char* name, int baseType, int index, int columns);
    void AddMatrix(const char* name, int baseType, int index, int rows);
};
