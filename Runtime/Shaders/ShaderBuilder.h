#pragma once

#include "Runtime/Shaders/ParsedShader.h"

#include <cstddef>
#include <memory>
#include <string>

class GfxDevice;
class Shader;
class ShaderErrors;
class ShaderPropertySheet;
struct ParsedShaderForm;
struct ShaderProgramSource;

// What building a shader's parsed form needs from the shader asset.
struct ShaderBuildContext
{
    GfxDevice* device = nullptr;
    // Handed to the passes for their failure reports; may be null.
    Shader* shader = nullptr;
    // The shader's name and compiled block for its programs; may be null.
    const ShaderProgramSource* programSource = nullptr;
    // Finds shaders named by use-pass references, fallbacks and dependencies.
    ReferencedShaderLookup lookup;
    // False for shaders made at run time (the unsupported warning then says so).
    bool persistent = true;
    // Values for the render state's first entry besides the shader's defaults; may be null.
    const ShaderPropertySheet* globalSheet = nullptr;
};

// Parses the text and builds it; null after a parse error (warnings do not count) or when no sub-shader is
// left. The parse result goes to `form` whatever the outcome, the declared name to `shaderName` when given.
std::unique_ptr<ParsedShader> ParseAndBuildShader(const char* text, size_t length, int targetRenderer,
                                                  ShaderErrors& errors, const ShaderBuildContext& context,
                                                  std::unique_ptr<ParsedShaderForm>& form,
                                                  std::string* shaderName = nullptr);

// Builds a parse result; null (with the unsupported warning unless the text says `Fallback Off`) when it ends
// without sub-shaders.
std::unique_ptr<ParsedShader> BuildParsedShader(const ParsedShaderForm& form, ShaderErrors& errors,
                                                const ShaderBuildContext& context);
