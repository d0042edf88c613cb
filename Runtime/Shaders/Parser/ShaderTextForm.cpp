#include "Runtime/Shaders/Parser/ShaderTextForm.h"

#include "Runtime/Shaders/GfxDeviceTypes.h"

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
    shininess = StateValue::Fixed(0);
    culling = StateValue::Fixed(kCullBack);
    offsetFactor = offsetUnits = StateValue::Fixed(0);
    lighting = false;
    alphaToMask = StateValue::Fixed(0);
    srcBlend = srcBlendAlpha = StateValue::Fixed(kBlendOne);
    destBlend = destBlendAlpha = StateValue::Fixed(kBlendZero);
    blendOp = blendOpAlpha = StateValue::Fixed(0);
    colorMask = StateValue::Fixed(15);
    constantColor = StateColor::Fixed(0, 0, 0, 1.1f);
    matDiffuse = matAmbient = matSpecular = matEmission = StateColor::Fixed(0, 0, 0, 1);
    separateSpecular = false;
    stencilPass = stencilFail = stencilZFail = StateValue::Fixed(kStencilOpKeep);
    stencilPassFront = stencilFailFront = stencilZFailFront = StateValue::Fixed(kStencilOpKeep);
    stencilPassBack = stencilFailBack = stencilZFailBack = StateValue::Fixed(kStencilOpKeep);
    stencilCompare = stencilCompareFront = stencilCompareBack = StateValue::Fixed(kFuncAlways);
    stencilReadMask = stencilWriteMask = StateValue::Fixed(255);
    stencilRef = StateValue::Fixed(0);
    fogStart = Driven("orbel_FogStart");
    fogEnd = Driven("orbel_FogEnd");
    fogDensity = Driven("orbel_FogDensity");
    fogColor = StateColor::Fixed(0, 0, 0, 0);
    fogColor.name = MakeStatePropertyName("orbel_FogColor");
    fogMode = -1;
    gpuProgramID = -1;
    colorMaterial = 0;
    channels = ShaderChannelBindings();
    tags.clear();
    lod = 0;
}

void RenderStateDecl::CopyMaterialFrom(const RenderStateDecl& other)
{
    matDiffuse = other.matDiffuse;
    matAmbient = other.matAmbient;
    matSpecular = other.matSpecular;
    matEmission = other.matEmission;
    shininess = other.shininess;
}

void RenderStateDecl::CopyFogFrom(const RenderStateDecl& other)
{
    fogMode = other.fogMode;
    fogColor = other.fogColor;
    fogStart = other.fogStart;
    fogEnd = other.fogEnd;
    fogDensity = other.fogDensity;
}

void RenderStateDecl::CopyStencilFrom(const RenderStateDecl& other)
{
    stencilPass = other.stencilPass;
    stencilFail = other.stencilFail;
    stencilZFail = other.stencilZFail;
    stencilCompare = other.stencilCompare;
    stencilPassFront = other.stencilPassFront;
    stencilFailFront = other.stencilFailFront;
    stencilZFailFront = other.stencilZFailFront;
    stencilCompareFront = other.stencilCompareFront;
    stencilPassBack = other.stencilPassBack;
    stencilFailBack = other.stencilFailBack;
    stencilZFailBack = other.stencilZFailBack;
    stencilCompareBack = other.stencilCompareBack;
    stencilReadMask = other.stencilReadMask;
    stencilWriteMask = other.stencilWriteMask;
    stencilRef = other.stencilRef;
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
