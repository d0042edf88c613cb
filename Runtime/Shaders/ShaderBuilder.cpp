#include "Runtime/Shaders/ShaderBuilder.h"

#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Shaders/Parser/ShaderTextForm.h"
#include "Runtime/Shaders/Parser/ShaderTextParser.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderProgramBuilder.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <string>

namespace {

// A value driven by a property keeps 0 as its constant.
StateValue PassValue(const StateValue& value)
{
    StateValue result = value;
    if (result.name.IsValid())
        result.val = 0.0f;
    return result;
}

bool TagIs(const std::map<int, int>& tags, int tag, const char* value)
{
    const auto found = tags.find(tag);
    return found != tags.end() && found->second == ShaderTag::GetOrCreateID(value);
}

void CopyPassRenderState(const RenderStateDecl& state, ShaderPass& pass)
{
    pass.cull = PassValue(state.culling);
    pass.offsetUnits = PassValue(state.offsetUnits);
    pass.offsetFactor = PassValue(state.offsetFactor);
    // Shadow casters get their bias from the light, so the usual 1, 1 is dropped.
    if (!pass.offsetUnits.name.IsValid() && !pass.offsetFactor.name.IsValid() && pass.offsetUnits.val == 1.0f &&
        pass.offsetFactor.val == 1.0f && !state.tags.empty() && TagIs(state.tags, kTagLightMode, "SHADOWCASTER")) {
        pass.offsetUnits.val = 0.0f;
        pass.offsetFactor.val = 0.0f;
    }
    pass.blend.srcColor = PassValue(state.srcBlend);
    pass.blend.dstColor = PassValue(state.destBlend);
    pass.blend.srcAlpha = PassValue(state.srcBlendAlpha);
    pass.blend.dstAlpha = PassValue(state.destBlendAlpha);
    pass.blend.colorWriteMask = PassValue(state.colorMask);
    pass.blend.alphaToMask = PassValue(state.alphaToMask);
    pass.blend.colorOp = PassValue(state.blendOp);
    pass.blend.alphaOp = PassValue(state.blendOpAlpha);
    pass.depthCompare = PassValue(state.zTest);
    pass.depthWrite = PassValue(state.zWrite);
    pass.stencilRef = PassValue(state.stencil.ref);
    pass.stencil.readMask = PassValue(state.stencil.readMask);
    pass.stencil.writeMask = PassValue(state.stencil.writeMask);
    const StencilBlock& s = state.stencil;
    pass.stencil.faces[0] = {PassValue(s.compare), PassValue(s.pass), PassValue(s.fail), PassValue(s.zFail)};
    pass.stencil.faces[1] = {PassValue(s.compareFront), PassValue(s.passFront), PassValue(s.failFront),
                             PassValue(s.zFailFront)};
    pass.stencil.faces[2] = {PassValue(s.compareBack), PassValue(s.passBack), PassValue(s.failBack),
                             PassValue(s.zFailBack)};
    pass.compiledProgram = state.gpuProgramID;
}

// Names the shader in reports while it is built; a nested build (a shader found by name) restores the outer name.
class ShaderNameScope
{
public:
    explicit ShaderNameScope(const std::string& name)
    {
        const char* previous = GetShaderNameBeingLoaded();
        m_HadPrevious = previous != nullptr;
        if (previous)
            m_Previous = previous;
        SetShaderNameBeingLoaded(name.c_str());
    }
    ~ShaderNameScope() { SetShaderNameBeingLoaded(m_HadPrevious ? m_Previous.c_str() : nullptr); }
    ShaderNameScope(const ShaderNameScope&) = delete;
    ShaderNameScope& operator=(const ShaderNameScope&) = delete;

private:
    std::string m_Previous;
    bool m_HadPrevious = false;
};

class Builder
{
public:
    Builder(ShaderErrors& errors, const ShaderBuildContext& context) : m_Errors(errors), m_Context(context) {}

    void BuildDefaultProperties(const ParsedShaderForm& form, ShaderPropertySheet& sheet)
    {
        for (const ShaderPropertyDecl& decl : form.properties) {
            FastPropertyName name;
            name.Init(decl.name.c_str());
            const bool gamma = decl.type == ShaderPropertyDecl::kColor || (decl.flags & ShaderPropertyDecl::kGamma);
            const float* v = decl.defaultValue;
            switch (decl.type) {
            case ShaderPropertyDecl::kFloat:
            case ShaderPropertyDecl::kRange:
                sheet.SetFloat(name, v[0], gamma);
                break;
            case ShaderPropertyDecl::kTexture: {
                TexturePropertyDescription description;
                description.defaultTextureName = decl.defaultTextureName.c_str();
                description.dimension = decl.textureDimension;
                sheet.AddTextureProperty(name, &description);
                break;
            }
            default:
                sheet.SetVector(name, Vector4f(v[0], v[1], v[2], v[3]), gamma);
                break;
            }
        }
    }

    ShaderPass* BuildPass(const NormalPassDecl& decl, const ShaderPropertySheet* defaults)
    {
        const RenderStateDecl& state = decl.state;
        if (!GetGpuCaps().hasDeferredRenderLoop && TagIs(state.tags, kTagLightMode, "Deferred"))
            return nullptr;
        ShaderPass* pass = new ShaderPass(ShaderPass::kNormal);
        CopyPassRenderState(state, *pass);
        ShaderPropertyNameSet used;
        if (state.stencil.ref.name.IsValid() && !state.stencil.ref.name.IsBuiltin())
            used.insert(state.stencil.ref.name.GetIndex());
        pass->tags = state.tags;
        if (state.lighting && !pass->HasTag(kTagLightMode))
            pass->tags[kTagLightMode] = ShaderTag::GetOrCreateID("Vertex");
        pass->UpdateLightMode();
        pass->name = state.name;
        for (int stage = 0; stage < kShaderStageCount; ++stage) {
            const ProgramDecl* programs = decl.programs[stage].get();
            if (!programs)
                continue;
            ShaderProgram* program = BuildStagePrograms(*m_Context.device, programs->subPrograms, stage,
                                                        state.gpuProgramID, used, m_Context.programSource);
            pass->SetStageProgram(stage, program, m_Context.shader);
            program->Release();
        }
        pass->usedProperties.clear();
        for (const int name : used)
            pass->usedProperties.push_back(name);
        pass->RemoveFailedVariants(m_Context.shader);
        pass->CreateStateObjects(*m_Context.device, 0, defaults, m_Context.globalSheet);
        return pass;
    }

    ShaderPass* BuildGrabPass(const GrabPassDecl& decl)
    {
        ShaderPass* pass = new ShaderPass(ShaderPass::kGrabPass);
        pass->name = decl.name;
        pass->tags = decl.tags;
        pass->UpdateLightMode();
        if (!decl.textureName.empty())
            pass->grabTextureName.Init(decl.textureName.c_str());
        return pass;
    }

    // Appends every pass of that name from the first sub-shader of the named shader; false when none is.
    bool ResolveUsePass(SubShader& subShader, const std::string& reference)
    {
        const size_t slash = reference.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            m_Errors.AddError("UsePass: unable to separate shader/passname part in '" + reference + "'", -1, false, 0);
            return false;
        }
        constexpr size_t kMaxShaderName = 255;
        if (slash > kMaxShaderName)
            return false;
        const std::string shaderName = reference.substr(0, slash);
        const std::string passName = reference.substr(slash + 1);
        const ReferencedShader found = m_Context.lookup.Find(shaderName.c_str());
        // A shader without a parsed form (the one being built, say) has no passes to give.
        if (!found.parsed || found.parsed->GetSubShaderCount() == 0)
            return false;
        bool appended = false;
        const SubShader& source = found.parsed->GetSubShader(0);
        for (ShaderPass* pass : source.passes) {
            if (pass->name == passName) {
                pass->AddRef();
                subShader.AddPass(pass);
                appended = true;
            }
        }
        return appended;
    }

    SubShader* BuildSubShader(const SubShaderDecl& decl, const ShaderPropertySheet* defaults)
    {
        auto subShader = std::make_unique<SubShader>();
        subShader->passes.reserve(decl.passes.size());
        for (const std::unique_ptr<PassDecl>& passDecl : decl.passes) {
            switch (passDecl->kind) {
            case PassDecl::kNormal:
                if (ShaderPass* pass = BuildPass(static_cast<const NormalPassDecl&>(*passDecl), defaults))
                    subShader->AddPass(pass);
                break;
            case PassDecl::kUsePass:
                if (!ResolveUsePass(*subShader, static_cast<const UsePassDecl&>(*passDecl).passName))
                    return nullptr;
                break;
            case PassDecl::kGrabPass:
                subShader->AddPass(BuildGrabPass(static_cast<const GrabPassDecl&>(*passDecl)));
                break;
            }
        }
        subShader->tags = decl.tags;
        subShader->lod = decl.lod;
        return subShader.release();
    }

private:
    ShaderErrors& m_Errors;
    const ShaderBuildContext& m_Context;
};

} // namespace

std::unique_ptr<ParsedShader> BuildParsedShader(const ParsedShaderForm& form, ShaderErrors& errors,
                                                const ShaderBuildContext& context)
{
    const ShaderNameScope nameScope(form.shaderName);
    auto shader = std::make_unique<ParsedShader>();
    if (!form.fallbackName.empty() && form.fallbackName == form.shaderName)
        errors.AddError("can't fallback to the same shader name '" + form.fallbackName + "'", 0, true, 0);
    else
        shader->fallbackName = form.fallbackName;
    shader->customEditorName = form.customEditorName;
    shader->dependencies = form.dependencies;

    Builder builder(errors, context);
    builder.BuildDefaultProperties(form, shader->GetDefaultProperties());
    for (const std::unique_ptr<SubShaderDecl>& decl : form.subShaders)
        if (SubShader* subShader = builder.BuildSubShader(*decl, &shader->GetDefaultProperties()))
            shader->AddSubShader(subShader);
    shader->AppendFallback(context.lookup);
    shader->ResolveDependencies(context.lookup);

    if (shader->GetSubShaderCount() == 0) {
        if (!form.fallbackOff)
            errors.AddError(context.persistent ? "Shader is not supported on this GPU (none of subshaders/fallbacks "
                                                 "are suitable)"
                                               : "Shader is not supported. Are you creating a fixed function shader "
                                                 "using Material(string) constructor?",
                            -1, true, 0);
        return nullptr;
    }
    shader->UpdateActiveSubShader();
    return shader;
}

std::unique_ptr<ParsedShader> ParseAndBuildShader(const char* text, size_t length, int targetRenderer,
                                                  ShaderErrors& errors, const ShaderBuildContext& context,
                                                  std::unique_ptr<ParsedShaderForm>& form, std::string* shaderName)
{
    errors.Clear();
    form = ParseShaderText(text, length, targetRenderer, &errors, shaderName);
    if (!form || errors.HasErrors())
        return nullptr;
    return BuildParsedShader(*form, errors, context);
}
