#pragma once

// The state of one parse: scanner, render-state stack, result being filled and the records under
// construction. The grammar's actions work on it; nothing is process-wide.
#include "Runtime/Shaders/Parser/ShaderTextForm.h"
#include "Runtime/Shaders/Parser/ShaderTextLexer.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ShaderErrors;

struct ShaderParseContext
{
    ShaderParseContext(ShaderErrors* errorList, int renderer);

    ShaderTextLexer lexer;
    ShaderErrors* errors;
    int targetRenderer;
    std::unique_ptr<ParsedShaderForm> form;
    RenderStateStack states;
    std::string shaderName;

    // Values handed between actions live here until the parse ends, so a failed parse leaves nothing behind.
    std::deque<StateValue> valuePool;
    std::deque<StateColor> colorPool;
    std::deque<std::array<float, 4>> vectorPool;
    std::vector<std::unique_ptr<char[]>> parserStacks;

    // Records under construction.
    std::vector<std::string> attributes;
    std::string propertyName;
    std::string propertyDescription;
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::pair<int, int>> bindings;
    std::vector<std::unique_ptr<PassDecl>> passes;
    std::vector<TextureStageDecl> stages;
    TextureStageDecl stage;
    std::unique_ptr<ProgramDecl> programs[kShaderStageCount];
    std::unique_ptr<ProgramDecl> program;
    std::unique_ptr<ShaderSubProgram> subProgram;
    bool skipSubProgram = false;
    std::unique_ptr<GrabPassDecl> grabPass;

    // The parser's grown stacks; null when the memory cannot be had.
    void* AllocateParserStack(size_t size);

    StateValue* Value(float value);
    StateValue* Property(const char* name);
    StateColor* Color(StateValue* r, StateValue* g, StateValue* b, StateValue* a);
    StateColor* ColorProperty(const char* name);
    float* Vector(float x, float y, float z, float w);

    RenderStateDecl& Top() { return states.Top(); }
    void PushState();
    void PopState();
    // Ends a material, fog or stencil block: its fields go to the record below.
    void EndMaterialBlock();
    void EndFogBlock();
    void EndStencilBlock();

    void Warning(const std::string& message);
    void Error(const std::string& message);

    void SetShaderName(const char* name);
    void BeginProperty(const char* name, const char* description);
    void AddProperty(int type, const float* values);
    void AddTextureProperty(int dimension, const char* defaultTexture);

    void AddBinding(const char* source, int target);
    void ApplyBindings();
    void ApplyTags(std::map<int, int>& destination);

    void BeginSubShader();
    void EndSubShader();
    void BeginPass();
    void EndPass();
    void AddUsePass(const char* name);
    void EndGrabPass();

    void BeginTextureStage(const char* texture);
    void EndTextureStage();
    void SetCombiners(unsigned int color, unsigned int alpha);
    void SetTextureMatrix(const char* name);
    void TextureMatrixWarning(const char* name);

    void BeginSubProgram(const char* platform);
    void EndSubProgram();
    void EndProgram(const char* type);
    void AddSubProgramTexture(int textureUnit, const char* name, int dimension, int samplerUnit);
};

// The integer part of a number from the text; out-of-range values keep the nearest integer, not a wrapped one.
int TruncateToInt(float value);
// A-z to A-Z; other bytes stay.
void ToUpperASCII(std::string& text);
