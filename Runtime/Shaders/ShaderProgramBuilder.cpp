#include "Runtime/Shaders/ShaderProgramBuilder.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/CompiledSubProgram.h"
#include "Runtime/Shaders/ShaderProgram.h"

#include <algorithm>
#include <string>

namespace {

// 4096 vectors of 16 bytes.
constexpr int kMaxConstantBufferSize = 65536;

// The built-in keyword that needs native shadow-map comparison.
constexpr int kShadowsNativeKeyword = 11;

// Text sub-programs name no program type; on the OpenGL core/ES device their text is GLSL of the device's level,
// on the legacy OpenGL device one GLSL text of both stages, which the device's program factory takes.
int TextRecordProgramType(const GfxDevice& device, int programType)
{
    if (programType == 0 && device.GetRenderer() == kGfxRendererOpenGL)
        return kGpuProgramLegacyGL;
    if (programType != 0 || !IsGLCoreOrESDeviceType(device.GetRenderer()))
        return programType;
    switch (GetGpuCaps().glLevel) {
    case kGfxLevelES2:
        return kGpuProgramGLES2;
    case kGfxLevelES3:
        return kGpuProgramGLES3;
    case kGfxLevelES31:
        return kGpuProgramGLES31;
    case kGfxLevelES31AEP:
        return kGpuProgramGLES31AEP;
    default:
        return kGpuProgramGLCore32;
    }
}

const char* SourceName(const ShaderProgramSource* source)
{
    return source && source->name ? source->name : "<unknown shader>";
}

void WarnAboutShader(const char* format, const ShaderProgramSource* source)
{
    std::string message(format);
    const size_t at = message.find("%s");
    message.replace(at, 2, SourceName(source));
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportWarning, source ? source->instanceID : 0);
}

int DeviceRenderer()
{
    GfxDevice* device = GetRealGfxDevice();
    return device ? device->GetRenderer() : -1;
}

void FillLayout(GfxDevice& device, const ShaderSubProgram& record, ShaderPropertyNameSet& used,
                GpuProgramParamLayout& layout)
{
    for (const ShaderSubProgram::ValueParameter& value : record.values)
        layout.AddVectorParam(value.name.c_str(), value.index, value.baseType, value.columns, -1, &used);
    for (const ShaderSubProgram::MatrixParameter& matrix : record.matrices)
        layout.AddMatrixParam(matrix.name.c_str(), matrix.index, matrix.baseType, matrix.rows, 4, -1, &used);
    for (const ShaderSubProgram::ConstantBuffer& buffer : record.constantBuffers) {
        // Sizes come from compiled data; the device makes buffers of them, so they stay within what one
        // constant buffer can hold.
        const int size = static_cast<int>(
            std::clamp<int64_t>((int64_t{buffer.size} + 15) & ~int64_t{15}, 0, kMaxConstantBufferSize));
        int bindIndex = -1;
        for (const ShaderSubProgram::Binding& binding : record.constantBufferBindings)
            if (binding.name == buffer.name)
                bindIndex = binding.index;
        const int index = layout.AddConstantBuffer(buffer.name.c_str(), size, bindIndex);
        if (index < 0)
            break;
        device.GetConstantBufferIndex(buffer.name.c_str(), size);
        for (const ShaderSubProgram::ValueParameter& value : buffer.values)
            layout.AddVectorParam(value.name.c_str(), value.index, value.baseType, value.columns, index, &used);
        for (const ShaderSubProgram::MatrixParameter& matrix : buffer.matrices)
            layout.AddMatrixParam(matrix.name.c_str(), matrix.index, matrix.baseType, matrix.rows, 4, index, &used);
    }
    layout.BuildLookup();
    for (const ShaderSubProgram::Texture& texture : record.textures)
        layout.AddTextureParam(texture.textureUnit, texture.samplerUnit, texture.name.c_str(), texture.dimension,
                               &used);
    for (const ShaderSubProgram::Binding& buffer : record.buffers)
        layout.AddBufferParam(buffer.index, buffer.name.c_str(), &used, -1, -1);
}

} // namespace

bool CheckProgramTypeUsable(int programType, const ShaderProgramSource* source)
{
    if (DeviceRenderer() == kGfxRendererNull)
        return true;
    if (programType < 0 || programType > kGpuProgramForeignLast) {
        WarnAboutShader("Failed to create a shader variant in '%s'. You probably have precompiled shader asset from "
                        "an old Orbel version.",
                        source);
        return false;
    }
    return !IsGpuProgramTypeUnsupported(programType);
}

std::unique_ptr<ShaderProgramVariant> CreateProgramVariant(GfxDevice& device, const ShaderSubProgram& record,
                                                           ShaderPropertyNameSet& usedProperties,
                                                           const ShaderProgramSource* source)
{
    if (record.compiledProgramIndex != -1) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (source && LookupCompiledSubProgram(source->compiledData, source->compiledSize,
                                               static_cast<uint32_t>(record.compiledProgramIndex), data, size)) {
            if (size >= 8 && ReadCompiledWord(data) == kCompiledSubProgramMagic) {
                const int type = static_cast<int>(ReadCompiledWord(data + 4));
                if (type != 0 && !CheckProgramTypeUsable(type, source))
                    return nullptr;
            }
            if (std::unique_ptr<ShaderSubProgram> compiled = ReadBinarySubProgram(data, size))
                return CreateProgramVariant(device, *compiled, usedProperties, source);
            WarnAboutShader("Failed to load GpuProgram from binary shader data in '%s'.", source);
        } else {
            WarnAboutShader("Failed to find expected binary shader data in '%s'.", source);
        }
    }
    if (!CheckProgramTypeUsable(record.programType, source))
        return nullptr;

    auto variant = std::make_unique<ShaderProgramVariant>();
    variant->programType = TextRecordProgramType(device, record.programType);
    variant->code = record.code;
    variant->keywords = record.keywords;
    variant->shaderName = source && source->name ? source->name : "";
    if (device.GetRenderer() == kGfxRendererPSM)
        return variant;

    ShaderChannelMap& channels = *variant->programInfo.CreateChannelMap();
    for (int target = 0; target < kVertexCompCount; ++target)
        if (record.bindings.targetMask & (1u << target))
            channels.Bind(record.bindings.sources[target], target);
    // The mask comes from compiled data: only mesh channels that exist may be asked for.
    channels.sourceMap |= record.bindings.sourceMask & ((1u << kShaderChannelCount) - 1);
    if (channels.targetMap == 0)
        channels.Bind(0, 0);
    variant->bindings = record.bindings;

    FillLayout(device, record, usedProperties, *variant->programInfo.CreateParamLayout());
    return variant;
}

ShaderProgram* BuildStagePrograms(GfxDevice& device, const std::vector<std::unique_ptr<ShaderSubProgram>>& records,
                                  int stage, int compiledProgramReference, ShaderPropertyNameSet& usedProperties,
                                  const ShaderProgramSource* source)
{
    ShaderProgram* program = new ShaderProgram(device, static_cast<int>(records.size()), stage);
    program->SetCompiledProgramReference(compiledProgramReference);
    program->SetProgramCreator(CreateVariantGpuProgram, nullptr);
    const bool nativeShadows = device.GetRenderer() == kGfxRendererNull || GetGpuCaps().hasNativeShadowMap;
    for (size_t i = 0; i < records.size(); ++i) {
        const ShaderSubProgram& record = *records[i];
        if (!nativeShadows && record.keywords.test(kShadowsNativeKeyword))
            continue;
        std::unique_ptr<ShaderProgramVariant> variant = CreateProgramVariant(device, record, usedProperties, source);
        if (!variant)
            continue;
        if (i == 0)
            CreateVariantGpuProgram(device, *variant, nullptr);
        program->AddVariant(variant.release());
    }
    return program;
}

void CreateVariantGpuProgram(GfxDevice& device, ShaderProgramVariant& variant, void*)
{
    if (variant.gpuProgram)
        return;
    variant.programInfo.SetShaderName(variant.shaderName.empty() ? nullptr : variant.shaderName.c_str());
    variant.gpuProgram =
        device.CreateGpuProgram(variant.programType, variant.code.data(), variant.code.size(), variant.programInfo);
    variant.programInfo.SetShaderName(nullptr);
    if (!variant.gpuProgram)
        return;
    variant.gpuProgramType = variant.programType;
    variant.gpuProgramValid = variant.gpuProgram->IsSupported();
    if (variant.gpuProgramValid)
        device.SetGpuProgramName(variant.gpuProgram, variant.shaderName.c_str());
    std::string().swap(variant.code);
    std::string().swap(variant.shaderName);
}
