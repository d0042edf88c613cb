#include "Runtime/Shaders/Parser/ShaderTextParser.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Shaders/CompiledSubProgram.h"
#include "Runtime/Shaders/Parser/ShaderTextContext.h"
#include "Runtime/Shaders/Parser/ShaderTextGrammar.h"
#include "Runtime/Shaders/ShaderChannelLookup.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cmath>
#include <cstdio>
#include <new>

int TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

void ToUpperASCII(std::string& text)
{
    for (char& c : text)
        c = ToUpper(c);
}

ShaderParseContext::ShaderParseContext(ShaderErrors* errorList, int renderer)
    : lexer(errorList), errors(errorList), targetRenderer(renderer), form(std::make_unique<ParsedShaderForm>())
{
}

void* ShaderParseContext::AllocateParserStack(size_t size)
{
    try {
        parserStacks.push_back(std::make_unique<char[]>(size));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return parserStacks.back().get();
}

StateValue* ShaderParseContext::Value(float value)
{
    return &valuePool.emplace_back(StateValue::Fixed(value));
}

StateValue* ShaderParseContext::Property(const char* name)
{
    StateValue& value = valuePool.emplace_back();
    value.name = MakeStatePropertyName(name);
    return &value;
}

StateColor* ShaderParseContext::Color(StateValue* r, StateValue* g, StateValue* b, StateValue* a)
{
    StateColor& color = colorPool.emplace_back();
    color.val[0] = *r;
    color.val[1] = *g;
    color.val[2] = *b;
    color.val[3] = a ? *a : StateValue::Fixed(1);
    return &color;
}

StateColor* ShaderParseContext::ColorProperty(const char* name)
{
    StateColor& color = colorPool.emplace_back();
    color.name = MakeStatePropertyName(name);
    return &color;
}

float* ShaderParseContext::Vector(float x, float y, float z, float w)
{
    return vectorPool.emplace_back(std::array<float, 4>{x, y, z, w}).data();
}

void ShaderParseContext::PushState()
{
    states.Push(states.Top());
}

void ShaderParseContext::PopState()
{
    states.Pop();
}

void ShaderParseContext::EndMaterialBlock()
{
    std::unique_ptr<RenderStateDecl> block = states.Pop();
    Top().material = block->material;
}

void ShaderParseContext::EndFogBlock()
{
    std::unique_ptr<RenderStateDecl> block = states.Pop();
    Top().fog = block->fog;
}

void ShaderParseContext::EndStencilBlock()
{
    std::unique_ptr<RenderStateDecl> block = states.Pop();
    Top().stencil = block->stencil;
}

void ShaderParseContext::Warning(const std::string& message)
{
    errors->AddError(message, lexer.GetLine(), true, 0);
}

void ShaderParseContext::Error(const std::string& message)
{
    errors->AddError(message, lexer.GetLine(), false, 0);
}

void ShaderParseContext::SetShaderName(const char* name)
{
    form->shaderName = name;
    shaderName = name;
}

void ShaderParseContext::BeginProperty(const char* name, const char* description)
{
    propertyName = name;
    propertyDescription = description;
}

void ShaderParseContext::AddProperty(int type, const float* values)
{
    ShaderPropertyDecl& property = form->properties.emplace_back();
    property.Init(propertyName, propertyDescription, type, attributes);
    for (int i = 0; i < 4; ++i)
        property.defaultValue[i] = values[i];
}

void ShaderParseContext::AddTextureProperty(int dimension, const char* defaultTexture)
{
    ShaderPropertyDecl& property = form->properties.emplace_back();
    property.Init(propertyName, propertyDescription, ShaderPropertyDecl::kTexture, attributes);
    property.defaultTextureName = defaultTexture;
    property.textureDimension = dimension;
}

namespace {
bool IsValidBinding(int source, int target)
{
    if (target == kVertexCompNone || (target >= kVertexCompAttrib0 && target <= kVertexCompAttrib15))
        return true;
    const bool texCoordTarget = target >= kVertexCompTexCoord && target <= kVertexCompTexCoord7;
    switch (source) {
    case kShaderChannelVertex:
        return target == kVertexCompVertex;
    case kShaderChannelNormal:
        return target == kVertexCompNormal;
    case kShaderChannelColor:
        return target == kVertexCompColor;
    default:
        return source >= kShaderChannelTexCoord0 && source <= kShaderChannelTangent && texCoordTarget;
    }
}
} // namespace

void ShaderParseContext::AddBinding(const char* source, int target)
{
    const int channel = LookupShaderChannel(source);
    if (!IsValidBinding(channel, target)) {
        char message[96];
        std::snprintf(message, sizeof(message), "Invalid channel binding (%d to %d)", channel, target);
        errors->AddError(message, 0, false, 0);
        return;
    }
    bindings.emplace_back(channel, target);
}

void ShaderParseContext::ApplyBindings()
{
    for (const auto& [source, target] : bindings)
        Top().channels.Bind(source, target);
    bindings.clear();
}

void ShaderParseContext::ApplyTags(std::map<int, int>& destination)
{
    for (const auto& [key, value] : tags)
        destination[ShaderTag::GetOrCreateID(key.c_str())] = ShaderTag::GetOrCreateID(value.c_str());
    tags.clear();
}

void ShaderParseContext::BeginSubShader()
{
    PushState();
    passes.clear();
}

void ShaderParseContext::EndSubShader()
{
    auto subShader = std::make_unique<SubShaderDecl>();
    subShader->passes = std::move(passes);
    passes.clear();
    subShader->tags = Top().tags;
    subShader->lod = Top().lod;
    form->subShaders.push_back(std::move(subShader));
    PopState();
}

void ShaderParseContext::BeginPass()
{
    PushState();
    for (auto& slot : programs)
        slot.reset();
    stages.clear();
}

void ShaderParseContext::EndPass()
{
    auto pass = std::make_unique<NormalPassDecl>();
    pass->state = Top();
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        pass->programs[stage] = std::move(programs[stage]);
    pass->stages = std::move(stages);
    stages.clear();
    passes.push_back(std::move(pass));
    PopState();
}

void ShaderParseContext::AddUsePass(const char* name)
{
    auto pass = std::make_unique<UsePassDecl>();
    pass->passName = name;
    passes.push_back(std::move(pass));
}

void ShaderParseContext::EndGrabPass()
{
    passes.push_back(std::move(grabPass));
}

void ShaderParseContext::BeginTextureStage(const char* texture)
{
    stage = TextureStageDecl();
    stage.texture = MakeStatePropertyName(texture);
}

void ShaderParseContext::EndTextureStage()
{
    stages.push_back(stage);
}

void ShaderParseContext::SetCombiners(unsigned int color, unsigned int alpha)
{
    stage.colorCombiner = color;
    stage.alphaCombiner = alpha;
}

void ShaderParseContext::SetTextureMatrix(const char* name)
{
    if (std::string(name) == "orbel_LightmapMatrix")
        stage.usesLightmapMatrix = true;
    else
        TextureMatrixWarning(name);
}

void ShaderParseContext::TextureMatrixWarning(const char* name)
{
    Warning(std::string("Fixed function texture matrix '") + name + "' used; they don't do anything now");
}

void ShaderParseContext::BeginSubProgram(const char* platform)
{
    skipSubProgram = platform && SkipSubProgram(targetRenderer, platform, GetGpuCaps().d3d11FeatureLevelClass,
                                                GetDevicePlatformNames());
    subProgram = skipSubProgram ? nullptr : std::make_unique<ShaderSubProgram>();
}

void ShaderParseContext::EndSubProgram()
{
    if (subProgram && program)
        program->subPrograms.push_back(std::move(subProgram));
    subProgram.reset();
    skipSubProgram = false;
}

void ShaderParseContext::EndProgram(const char* type)
{
    static const char* const kTypes[kShaderStageCount] = {nullptr, "vp", "fp", "gp", "hp", "dp"};
    int stage = 0;
    for (int i = 1; i < kShaderStageCount; ++i)
        if (std::string(type) == kTypes[i])
            stage = i;
    if (stage == 0) {
        Error("Shader program had errors");
        program.reset();
        return;
    }
    if (programs[stage])
        Error(std::string("Shader program of type '") + type + "' already exists");
    programs[stage] = std::move(program);
}

void ShaderParseContext::AddSubProgramTexture(int textureUnit, const char* name, int dimension, int samplerUnit)
{
    if (!subProgram)
        return;
    if (textureUnit < 0)
        textureUnit = samplerUnit = static_cast<int>(subProgram->textures.size());
    subProgram->textures.push_back({name, textureUnit, samplerUnit, dimension});
}

std::unique_ptr<ParsedShaderForm> ParseShaderText(const char* text, size_t length, int targetRenderer,
                                                  ShaderErrors* errors, std::string* shaderName)
{
    if (length > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF) {
        text += 3;
        length -= 3;
    }
    ShaderErrors ownErrors;
    ShaderParseContext ctx(errors ? errors : &ownErrors, targetRenderer);
    int result = 1;
    try {
        RenderStateDecl root;
        ctx.states.Push(root);
        if (ctx.lexer.SetInput(text, length))
            result = ShaderTextparse(ctx);
    } catch (const std::bad_alloc&) {
        ctx.lexer.ReportParseError("memory exhausted");
        result = 2;
    }
    ctx.lexer.Destroy();
    ctx.states.Clear();
    if (shaderName)
        *shaderName = ctx.shaderName;
    if (result != 0)
        return nullptr;
    return std::move(ctx.form);
}
