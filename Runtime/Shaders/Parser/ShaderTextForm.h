#pragma once

// What parsing shader text builds: the parse result with its property, sub-shader and pass declarations, and
// the render-state records that state commands fill and blocks inherit.
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Shaders/ShaderSubProgram.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A render-state value: a constant, or driven by a shader property (value 0 then).
struct StateValue
{
    float val = 0.0f;
    FastPropertyName name;

    static StateValue Fixed(float value)
    {
        StateValue result;
        result.val = value;
        return result;
    }
};

// Four values; a colour given as one property name keeps it in `name` with constant components.
struct StateColor
{
    StateValue val[4];
    FastPropertyName name;

    static StateColor Fixed(float r, float g, float b, float a);
};

// Interns a property name for render state; the name stays unset while the property-name table does not exist
// (a queued name would keep the address of a temporary record).
FastPropertyName MakeStatePropertyName(const char* text);

// The fields that a material, fog or stencil block sets; the block's end copies them to the record below.
struct MaterialBlock
{
    StateColor diffuse, ambient, specular, emission;
    StateValue shininess;
};

struct FogBlock
{
    int mode;
    StateColor color;
    StateValue start, end, density;
};

// Operations and compare for both faces, then front and back faces; masks and reference.
struct StencilBlock
{
    StateValue pass, fail, zFail, compare;
    StateValue passFront, failFront, zFailFront, compareFront;
    StateValue passBack, failBack, zFailBack, compareBack;
    StateValue readMask, writeMask, ref;
};

struct RenderStateDecl
{
    std::string name;
    StateValue zTest;
    StateValue zWrite;
    int alphaTestCompare;
    StateValue alphaTestReference;
    StateValue culling;
    StateValue offsetFactor, offsetUnits;
    bool lighting;
    StateValue alphaToMask;
    StateValue srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
    StateValue blendOp, blendOpAlpha;
    StateValue colorMask;
    StateColor constantColor;
    MaterialBlock material;
    bool separateSpecular;
    StencilBlock stencil;
    FogBlock fog;
    int gpuProgramID;
    int colorMaterial;
    ShaderChannelBindings channels;
    std::map<int, int> tags;
    int lod;

    RenderStateDecl() { SetDefaults(); }
    void SetDefaults();
};

// The inherited render states of one parse: every block works on a copy of the record below it.
class RenderStateStack
{
public:
    void Push(const RenderStateDecl& state) { m_States.push_back(std::make_unique<RenderStateDecl>(state)); }
    std::unique_ptr<RenderStateDecl> Pop();
    RenderStateDecl& Top() { return *m_States.back(); }
    size_t Size() const { return m_States.size(); }
    void Clear() { m_States.clear(); }

private:
    std::vector<std::unique_ptr<RenderStateDecl>> m_States;
};

struct ShaderPropertyDecl
{
    enum Type
    {
        kColor = 0,
        kVector = 1,
        kFloat = 2,
        kRange = 3,
        kTexture = 4,
    };
    enum Flags
    {
        kHideInInspector = 1 << 0,
        kPerRendererData = 1 << 1,
        kNoScaleOffset = 1 << 2,
        kNormal = 1 << 3,
        kHDR = 1 << 4,
        kGamma = 1 << 5,
    };

    std::string name;
    std::string description;
    std::vector<std::string> attributes;
    int type = kFloat;
    int flags = 0;
    float defaultValue[4] = {0, 0, 0, 0};
    std::string defaultTextureName;
    int textureDimension = 5;

    // Known attributes become flags; every other one stays in the attribute list, in order.
    void Init(const std::string& propertyName, const std::string& propertyDescription, int propertyType,
              const std::vector<std::string>& propertyAttributes);
};

struct TextureStageDecl
{
    FastPropertyName texture;
    unsigned int colorCombiner = 0x01010000u;
    unsigned int alphaCombiner = 0x01050104u;
    StateColor constantColor;
    bool hasConstantColor = false;
    bool usesLightmapMatrix = false;
};

// The sub-programs of one program block.
struct ProgramDecl
{
    std::vector<std::unique_ptr<ShaderSubProgram>> subPrograms;
};

struct PassDecl
{
    enum Kind
    {
        kNormal = 0,
        kUsePass = 1,
        kGrabPass = 2,
    };
    explicit PassDecl(Kind passKind) : kind(passKind) {}
    virtual ~PassDecl() = default;
    Kind kind;
};

struct NormalPassDecl : PassDecl
{
    NormalPassDecl() : PassDecl(kNormal) {}
    RenderStateDecl state;
    std::vector<TextureStageDecl> stages;
    // By stage: 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain; slot 0 stays empty.
    std::unique_ptr<ProgramDecl> programs[kShaderStageCount];
};

struct UsePassDecl : PassDecl
{
    UsePassDecl() : PassDecl(kUsePass) {}
    std::string passName;
};

struct GrabPassDecl : PassDecl
{
    GrabPassDecl() : PassDecl(kGrabPass) {}
    std::string name;
    std::string textureName;
    std::map<int, int> tags;
};

struct SubShaderDecl
{
    std::vector<std::unique_ptr<PassDecl>> passes;
    std::map<int, int> tags;
    int lod = 0;
};

struct ParsedShaderForm
{
    std::vector<ShaderPropertyDecl> properties;
    std::vector<std::unique_ptr<SubShaderDecl>> subShaders;
    std::string shaderName;
    std::string customEditorName;
    std::string fallbackName;
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};
