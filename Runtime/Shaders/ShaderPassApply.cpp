// Binding a pass to the device: program variants, parameter buffers and render-state objects.
#include "Runtime/Foundation/Hash/MurmurHash.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"
#include "Runtime/Shaders/FloatToInt.h"
#include "Runtime/Shaders/GrabPassTexture.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertyResolve.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kStateKeySeed = 0x9747b28cu;
// Selection gives up after this many failed device programs in one call.
constexpr int kMaxSelectionAttempts = 10;
// Hash inputs up to this size (plus alignment slack) stay on the stack.
constexpr size_t kStackHashBytes = 2000;

uint8_t ClampCode(float value, int maximum)
{
    return static_cast<uint8_t>(std::clamp(TruncateFloatToInt(value), 0, maximum));
}

struct StateResolver
{
    const ShaderPropertySheet* sheet;
    const ShaderPropertySheet* globalSheet;

    float operator()(const StateValue& value) const
    {
        return value.name.IsValid() ? ResolveStateValue(sheet, globalSheet, value.name) : value.val;
    }
};

// A stencil block counts when anything in it is driven by a property or differs from always/keep.
bool IsStencilBlockUsed(const ShaderStencilFaceValues& block)
{
    const StateValue* values[] = {&block.compare, &block.passOp, &block.failOp, &block.zFailOp};
    for (const StateValue* value : values)
        if (value->name.IsValid())
            return true;
    return block.compare.val != 8.0f || block.passOp.val != 0.0f || block.failOp.val != 0.0f ||
           block.zFailOp.val != 0.0f;
}

BlendStateDesc MakeBlendDesc(const ShaderBlendValues& blend, const StateResolver& resolve)
{
    BlendStateDesc desc;
    desc.srcBlend = ClampCode(resolve(blend.srcColor), 10);
    desc.dstBlend = ClampCode(resolve(blend.dstColor), 10);
    desc.srcBlendAlpha = ClampCode(resolve(blend.srcAlpha), 10);
    desc.dstBlendAlpha = ClampCode(resolve(blend.dstAlpha), 10);
    desc.blendOp = ClampCode(resolve(blend.colorOp), 35);
    desc.blendOpAlpha = ClampCode(resolve(blend.alphaOp), 35);
    desc.renderTargetWriteMask = ClampCode(resolve(blend.colorWriteMask), 15);
    desc.alphaToMask = resolve(blend.alphaToMask) != 0.0f;
    return desc;
}

StencilStateDesc MakeStencilDesc(const ShaderStencilValues& stencil, int cull, const StateResolver& resolve)
{
    StencilStateDesc desc;
    desc.readMask = static_cast<uint8_t>(TruncateFloatToInt(resolve(stencil.readMask)));
    desc.writeMask = static_cast<uint8_t>(TruncateFloatToInt(resolve(stencil.writeMask)));
    const ShaderStencilFaceValues* front = &stencil.faces[1];
    const ShaderStencilFaceValues* back = &stencil.faces[2];
    if (IsStencilBlockUsed(stencil.faces[0])) {
        // The both-faces block stands for the faces that are drawn.
        if (cull == kCullFront || cull == kCullOff)
            back = &stencil.faces[0];
        if (cull == kCullBack || cull == kCullOff)
            front = &stencil.faces[0];
    }
    if (IsStencilBlockUsed(*front)) {
        desc.stencilEnable = 1;
        desc.stencilFuncFront = ClampCode(resolve(front->compare), 8);
        desc.stencilPassOpFront = ClampCode(resolve(front->passOp), 7);
        desc.stencilFailOpFront = ClampCode(resolve(front->failOp), 7);
        desc.stencilZFailOpFront = ClampCode(resolve(front->zFailOp), 7);
    }
    if (IsStencilBlockUsed(*back)) {
        desc.stencilEnable = 1;
        desc.stencilFuncBack = ClampCode(resolve(back->compare), 8);
        desc.stencilPassOpBack = ClampCode(resolve(back->passOp), 7);
        desc.stencilFailOpBack = ClampCode(resolve(back->failOp), 7);
        desc.stencilZFailOpBack = ClampCode(resolve(back->zFailOp), 7);
    }
    return desc;
}

void AddUnique(std::vector<KeywordMask>& sets, const KeywordMask& keywords)
{
    if (std::find(sets.begin(), sets.end(), keywords) == sets.end())
        sets.push_back(keywords);
}
} // namespace

bool ShaderPass::IsBlendStateSupported() const
{
    if (broken)
        return false;
    // The first entry is the one the builder made from the pass's values; without it the values themselves.
    const BlendStateDesc desc = stateObjects.empty() || !stateObjects[0].blend
                                    ? MakeBlendDesc(blend, StateResolver{nullptr, nullptr})
                                    : stateObjects[0].blend->sourceState;
    const int src = desc.srcBlend;
    const int dst = desc.dstBlend;
    const int colorOp = desc.blendOp;
    const int alphaOp = desc.blendOpAlpha;
    const GpuCaps& caps = GetGpuCaps();
    if ((src == kBlendSrcColor || src == kBlendOneMinusSrcColor || dst == kBlendDstColor ||
         dst == kBlendOneMinusDstColor) &&
        !caps.hasBlendSrcDstColor)
        return false;
    if (!caps.hasSeparateAlphaBlend && (desc.srcBlendAlpha != src || desc.dstBlendAlpha != dst || alphaOp != colorOp))
        return false;
    for (int op : {colorOp, alphaOp}) {
        if ((op == kBlendOpSub || op == kBlendOpRevSub) && !caps.hasBlendSub)
            return false;
        if ((op == kBlendOpMin || op == kBlendOpMax) && !caps.hasBlendMinMax)
            return false;
    }
    if (colorOp >= kBlendOpLogicalFirst && colorOp <= kBlendOpLogicalLast && !caps.hasBlendLogicOps)
        return false;
    if (colorOp > kBlendOpLogicalLast && (!caps.hasBlendAdvanced || alphaOp != colorOp))
        return false;
    if (alphaOp > kBlendOpLogicalLast && alphaOp != colorOp)
        return false;
    return true;
}

void ShaderPass::CreateStateObjects(GfxDevice& device, int key, const ShaderPropertySheet* sheet,
                                    const ShaderPropertySheet* globalSheet)
{
    for (const ShaderStateObjects& entry : stateObjects)
        if (entry.key == key)
            return;
    const StateResolver resolve{sheet, globalSheet};
    DepthStateDesc depth;
    depth.depthWrite = resolve(depthWrite) != 0.0f;
    depth.depthFunc = ClampCode(resolve(depthCompare), 8);
    RasterStateDesc raster;
    raster.cullMode = std::clamp(TruncateFloatToInt(resolve(cull)), 0, 2);
    raster.depthBias = TruncateFloatToInt(resolve(offsetUnits));
    raster.slopeScaledDepthBias = resolve(offsetFactor);

    ShaderStateObjects entry;
    entry.key = key;
    entry.blend = device.CreateBlendState(MakeBlendDesc(blend, resolve));
    entry.depth = device.CreateDepthState(depth);
    entry.raster = device.CreateRasterState(raster);
    entry.stencil = device.CreateStencilState(MakeStencilDesc(stencil, raster.cullMode, resolve));
    stateObjects.push_back(entry);
}

const ShaderStateObjects* ShaderPass::FindStateObjects(int key) const
{
    for (const ShaderStateObjects& entry : stateObjects)
        if (entry.key == key)
            return &entry;
    return stateObjects.empty() ? nullptr : &stateObjects[0];
}

void ShaderPass::SelectPrograms(const KeywordMask& keywords, Shader* shader,
                                ShaderProgramVariant* variants[kShaderStageCount])
{
    const KeywordMask requested = keywords;
    int attempts = 0;
    bool mustFallBack = false;
    std::fill(variants, variants + kShaderStageCount, nullptr);
    for (int stage = 0; stage < kShaderStageCount;) {
        ShaderProgram* program = programs[stage];
        if (!program) {
            ++stage;
            continue;
        }
        KeywordMask chosen;
        int status = ShaderProgram::kStatusOk;
        ShaderProgramVariant* variant = program->GetMatchingVariant(requested, chosen, status);
        if (status != ShaderProgram::kStatusFailed) {
            variants[stage++] = variant;
            continue;
        }
        for (ShaderProgram* each : programs)
            if (each) {
                each->AddFailedKeywords(requested);
                each->AddFailedKeywords(chosen);
            }
        std::fill(variants, variants + kShaderStageCount, nullptr);
        if (++attempts < kMaxSelectionAttempts) {
            stage = 0;
            continue;
        }
        mustFallBack = true;
        ++stage;
    }

    if (attempts > 0) {
        for (ShaderProgram* program : programs)
            if (program)
                for (const KeywordMask& failed : program->GetFailedKeywords())
                    AddUnique(failedKeywords, failed);
        RemoveFailedVariants(shader);
        // Removal deletes variants, possibly ones chosen above from a program's cache: choose again.
        for (int stage = 0; stage < kShaderStageCount; ++stage) {
            variants[stage] = nullptr;
            if (!programs[stage] || broken)
                continue;
            KeywordMask chosen;
            int status = ShaderProgram::kStatusOk;
            ShaderProgramVariant* variant = programs[stage]->GetMatchingVariant(requested, chosen, status);
            if (status != ShaderProgram::kStatusFailed)
                variants[stage] = variant;
        }
    }

    const bool fragmentNeedsVertex = !variants[1] && variants[2] && variants[2]->gpuProgramType == kGpuProgramGLCore32;
    if (!((attempts > 0 && broken) || mustFallBack || fragmentNeedsVertex))
        return;
    const ShaderFallbackHooks& hooks = GetShaderFallbackHooks();
    ParsedShader* errorShader = hooks.getErrorShader ? hooks.getErrorShader() : nullptr;
    if (errorShader && errorShader->GetSubShaderCount() > 0 && errorShader->GetActiveSubShader().GetPassCount() > 0) {
        ShaderPass& errorPass = *errorShader->GetActiveSubShader().GetPass(0);
        for (int stage = 0; stage < kShaderStageCount; ++stage)
            variants[stage] =
                errorPass.programs[stage] ? errorPass.programs[stage]->GetFirstVariantWithProgram() : nullptr;
    }
    if (attempts > 0 && hooks.queueRecheck)
        hooks.queueRecheck(shader);
    else if (attempts == 0 && hooks.queueFallback)
        hooks.queueFallback(shader);
}

const ShaderChannelMap* ShaderPass::Apply(int stateKey, const ShaderPropertySheet& sheet, ShaderPassContext& context,
                                          Shader* shader, int)
{
    switch (kind) {
    case kNormal: {
        GfxDevice* device = GetGfxDevice();
        return device ? ApplyNormal(*device, stateKey, sheet, context, shader) : nullptr;
    }
    case kGrabPass: {
        GrabPassEnvironment* environment = GetGrabPassEnvironment();
        Camera* camera = environment ? environment->GetCurrentCamera() : nullptr;
        if (!camera)
            return nullptr;
        RenderTexture* texture = GrabPassTexture::Get(*camera, grabTextureName);
        if (!texture)
            return nullptr;
        environment->SetFilterMode(*texture, 1);
        const ShaderTextureInfo info = environment->GetTextureInfo(*texture);
        FastPropertyName property = grabTextureName;
        if (!property.IsValid())
            property.SetIndex(GetFastPropertyIndex("_GrabTexture"));
        context.globalProperties.SetTextureWithScaleOffset(property, &info, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        return nullptr;
    }
    default:
        // An unresolved use-pass reference draws nothing.
        return nullptr;
    }
}

const ShaderChannelMap* ShaderPass::ApplyNormal(GfxDevice& device, int stateKey, const ShaderPropertySheet& sheet,
                                                ShaderPassContext& context, Shader* shader)
{
    ShaderProgramVariant* variants[kShaderStageCount];
    SelectPrograms(context.globalKeywords, shader, variants);
    const ShaderPropertySheet* globalSheet = &context.globalProperties;
    GraphicsHelper::SetShaders(device, variants, &sheet, globalSheet);
    const ShaderChannelMap* channels = variants[1] ? variants[1]->programInfo.GetChannelMap() : nullptr;

    int key = stateKey;
    if (stateReadsUndeclaredProperties) {
        key = ParsedShader::ComputeStateKey(stateProperties, &sheet, globalSheet);
        CreateStateObjects(device, key, &sheet, globalSheet);
    } else if (stateObjects.empty()) {
        // A pass the builder gave no entry still draws with the state its values describe.
        CreateStateObjects(device, key, &sheet, globalSheet);
    }
    const ShaderStateObjects& entry = *FindStateObjects(key);
    device.SetBlendState(entry.blend);
    device.SetDepthState(entry.depth);
    device.SetRasterState(entry.raster);
    const int reference = TruncateFloatToInt(StateResolver{&sheet, globalSheet}(stencilRef));
    if (context.allowPassStencil)
        device.SetStencilState(entry.stencil, reference);
    else
        device.SetStencilRef(reference);
    return channels;
}

uint32_t ShaderPass::ComputeShadowCasterHash(const KeywordMask& keywords, const ShaderPropertySheet* sheet,
                                             const ShaderPropertySheet* globalSheet, Shader*)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const uintptr_t identity = reinterpret_cast<uintptr_t>(this);
    bytes.resize_uninitialized(sizeof(identity) + sizeof(keywords));
    std::memcpy(bytes.data(), &identity, sizeof(identity));
    std::memcpy(bytes.data() + sizeof(identity), &keywords, sizeof(keywords));
    for (ShaderProgram* program : programs) {
        if (!program)
            continue;
        KeywordMask chosen;
        int status = ShaderProgram::kStatusOk;
        ShaderProgramVariant* variant = program->GetMatchingVariant(keywords, chosen, status);
        if (variant && variant->programInfo.GetParamLayout())
            variant->programInfo.GetParamLayout()->WriteParameterBuffer(sheet, globalSheet, bytes, nullptr, 0);
    }
    return MurmurHash2A(bytes.data(), bytes.size(), kStateKeySeed);
}

void ParsedShader::CreateStateObjectsForKey(GfxDevice& device, int key, const ShaderPropertySheet* sheet,
                                            const ShaderPropertySheet* globalSheet)
{
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
        for (ShaderPass* pass : subShader->passes)
            pass->CreateStateObjects(device, key, sheet, globalSheet);
}

int32_t ParsedShader::ComputeStateKey(const dynamic_array<int>& names, const ShaderPropertySheet* sheet,
                                      const ShaderPropertySheet* globalSheet)
{
    if (names.empty())
        return 0;
    const size_t byteSize = names.size() * sizeof(float);
    float onStack[kStackHashBytes / sizeof(float)];
    dynamic_array<float> onHeap(kMemTempAlloc);
    float* values = onStack;
    if (byteSize + 15 >= kStackHashBytes) {
        onHeap.resize_uninitialized(names.size());
        values = onHeap.data();
    }
    for (size_t i = 0; i < names.size(); ++i)
        values[i] = ResolveStateValue(sheet, globalSheet, FastPropertyName::FromIndex(names[i]));
    return static_cast<int32_t>(MurmurHash2A(values, byteSize, kStateKeySeed));
}

namespace GraphicsHelper {
void SetShaders(GfxDevice& device, ShaderProgramVariant* const variants[kShaderStageCount],
                const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet)
{
    ShaderPassPrograms programs;
    for (int stage = 0; stage < kShaderStageCount; ++stage) {
        ShaderProgramVariant* variant = variants[stage];
        if (!variant)
            continue;
        programs.subPrograms[stage] = variant;
        programs.programs[stage] = variant->gpuProgram;
        programs.layouts[stage] = variant->programInfo.GetParamLayout();
    }
    programs.vertexChannels = variants[1] ? variants[1]->programInfo.GetChannelMap() : nullptr;
    // Written here, where the global sheet and the built-in values are; the threaded client carries them on.
    GpuProgramParameters parameters(kMemTempAlloc);
    PrepareShaderParameterBuffers(parameters, programs, sheet, globalSheet);
    if (device.IsThreadedClient()) {
        device.SetShadersFromSheets(programs, parameters, sheet, globalSheet);
        return;
    }
    device.SetShadersPrepared(programs, parameters);
}
} // namespace GraphicsHelper
