#include "Runtime/Shaders/Parser/ShaderTextForm.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"

StateColor StateColor::Fixed(float r, float g, float b, float a)
{
    StateColor color;
    color.val[0] = StateValue::Fixed(r);
    color.val[1] = StateValue::Fixed(g);
    color.val[2] = StateValue::Fixed(b);
    color.val[3] = StateValue::Fixed(a);
    return color;
}

FastPropertyName MakeStatePropertyName(const char* text)
{
    FastPropertyName name;
    if (HasPropertyNameTable())
        name.Init(text);
    return name;
}

namespace {
StateValue Driven(const char* property)
{
    StateValue value;
    value.name = MakeStatePropertyName(property);
    return value;
}
} // namespace

void RenderStateDecl::SetDefaults()
{
    name.clear();
    zTest = StateValue::Fixed(kFuncLEqual);
    zWrite = StateValue::Fixed(1);
    alphaTestCompare = kFuncDisabled;
    alphaTestReference = StateValue::Fixed(0);
    material.shininess = StateValue::Fixed(0);
    culling = StateValue::Fixed(kCullBack);
    offsetFactor = offsetUnits = StateValue::Fixed(0);
    lighting = false;
    alphaToMask = StateValue::Fixed(0);
    srcBlend = srcBlendAlpha = StateValue::Fixed(kBlendOne);
    destBlend = destBlendAlpha = StateValue::Fixed(kBlendZero);
    blendOp = blendOpAlpha = StateValue::Fixed(0);
    colorMask = StateValue::Fixed(15);
    constantColor = StateColor::Fixed(0, 0, 0, 1.1f);
    material.diffuse = material.ambient = material.specular = material.emission = StateColor::Fixed(0, 0, 0, 1);
    separateSpecular = false;
    stencil.pass = stencil.fail = stencil.zFail = StateValue::Fixed(kStencilOpKeep);
    stencil.passFront = stencil.failFront = stencil.zFailFront = StateValue::Fixed(kStencilOpKeep);
    stencil.passBack = stencil.failBack = stencil.zFailBack = StateValue::Fixed(kStencilOpKeep);
    stencil.compare = stencil.compareFront = stencil.compareBack = StateValue::Fixed(kFuncAlways);
    stencil.readMask = stencil.writeMask = StateValue::Fixed(255);
    stencil.ref = StateValue::Fixed(0);
    fog.start = Driven("orbel_FogStart");
    fog.end = Driven("orbel_FogEnd");
    fog.density = Driven("orbel_FogDensity");
    fog.color = StateColor::Fixed(0, 0, 0, 0);
    fog.color.name = MakeStatePropertyName("orbel_FogColor");
    fog.mode = -1;
    gpuProgramID = -1;
    colorMaterial = 0;
    channels = ShaderChannelBindings();
    tags.clear();
    lod = 0;
}

std::unique_ptr<RenderStateDecl> RenderStateStack::Pop()
{
    if (m_States.empty())
        return nullptr;
    std::unique_ptr<RenderStateDecl> top = std::move(m_States.back());
    m_States.pop_back();
    return top;
}

void ShaderPropertyDecl::Init(const std::string& propertyName, const std::string& propertyDescription, int propertyType,
                              const std::vector<std::string>& propertyAttributes)
{
    static const struct
    {
        const char* text;
        int flag;
    } kFlagAttributes[] = {{"HideInInspector", kHideInInspector},
                           {"PerRendererData", kPerRendererData},
                           {"NoScaleOffset", kNoScaleOffset},
                           {"Normal", kNormal},
                           {"HDR", kHDR},
                           {"Gamma", kGamma},
                           {"sRGB", kGamma}};
    name = propertyName;
    description = propertyDescription;
    type = propertyType;
    flags = 0;
    attributes.clear();
    for (const std::string& attribute : propertyAttributes) {
        int flag = 0;
        for (const auto& known : kFlagAttributes)
            if (CompareIgnoreCase(attribute.c_str(), known.text) == 0)
                flag = known.flag;
        if (flag)
            flags |= flag;
        else
            attributes.push_back(attribute);
    }
}
