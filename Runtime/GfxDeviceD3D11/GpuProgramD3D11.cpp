#include "Runtime/GfxDeviceD3D11/GpuProgramD3D11.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GpuProgramParamReader.h"
#include "Runtime/GfxDeviceD3D11/D3D11Context.h"
#include "Runtime/GfxDeviceD3D11/DXBCContainer.h"
#include "Runtime/GfxDeviceD3D11/GfxDeviceD3D11.h"

#include <cstring>

namespace {
// Base type code of an integer parameter in the compiled data.
constexpr int kParamTypeInt = 1;

struct StageInfo
{
    const char* name;
    const char* debugPrefix;
};
constexpr StageInfo kStages[] = {
    {"", ""}, {"vertex", "VS"}, {"pixel", "PS"}, {"geometry", "GS"}, {"hull", "HS"}, {"domain", "DS"},
};

template <typename Shader>
HRESULT CreateStageShader(HRESULT (ID3D11Device::*create)(const void*, size_t, ID3D11ClassLinkage*, Shader**),
                          ID3D11Device& device, const std::vector<uint8_t>& bytecode, D3D11ShaderObject*& result)
{
    Shader* shader = nullptr;
    const HRESULT hr = (device.*create)(bytecode.data(), bytecode.size(), nullptr, &shader);
    result = shader;
    return hr;
}
} // namespace

int GetD3D11ProgramStage(int programType)
{
    switch (programType) {
    case kGpuProgramD3D11VertexLevel9:
    case kGpuProgramD3D11Vertex40:
    case kGpuProgramD3D11Vertex50:
        return kD3D11StageVertex;
    case kGpuProgramD3D11FragmentLevel9:
    case kGpuProgramD3D11Fragment40:
    case kGpuProgramD3D11Fragment50:
        return kD3D11StageFragment;
    case kGpuProgramD3D11Geometry40:
    case kGpuProgramD3D11Geometry50:
        return kD3D11StageGeometry;
    case kGpuProgramD3D11Hull:
        return kD3D11StageHull;
    case kGpuProgramD3D11Domain:
        return kD3D11StageDomain;
    default:
        return 0;
    }
}

int PrepareShaderBytecode(int programType, const uint8_t* blob, size_t size, std::vector<uint8_t>& bytecode)
{
    ID3D11Device* device = GetD3D11Device();
    const bool level10 = device && device->GetFeatureLevel() >= D3D_FEATURE_LEVEL_10_0;
    int level = -1;
    if (level10) {
        if (programType == 15 || programType == 17 || programType == 19)
            level = 4;
        else if (programType == 16 || programType == 18 || (programType >= 20 && programType <= 22))
            level = 7;
    } else if (programType == 13 || programType == 14) {
        level = 0;
    }
    if (level < 0) {
        ReportMessage(FormatString("Unsupported shader type %d found", programType).c_str(), 0, __FILE__, __LINE__,
                      kReportWarning);
        level = 0;
    }

    bytecode.clear();
    if (size > 0) {
        const size_t skip = blob[0] ? 5 : 1;
        if (size > skip)
            bytecode.assign(blob + skip, blob + size);
    }
    if (level < 4 && GetGpuCaps().d3d11StripPartialPrecision && !bytecode.empty())
        StripPartialPrecision(bytecode.data(), bytecode.size());
    return level;
}

GpuProgramD3D11::GpuProgramD3D11(int programType, const uint8_t* blob, size_t size)
{
    m_Stage = GetD3D11ProgramStage(programType);
    if (!Create(programType, blob, size))
        m_NotSupported = 1;
}

GpuProgramD3D11::~GpuProgramD3D11()
{
    SafeRelease(m_Shader);
}

bool GpuProgramD3D11::Create(int programType, const uint8_t* blob, size_t size)
{
    ID3D11Device* device = GetD3D11Device();
    if (m_Stage == 0 || !device)
        return false;
    std::vector<uint8_t> bytecode;
    m_Level = PrepareShaderBytecode(programType, blob, size, bytecode);
    HRESULT hr;
    switch (m_Stage) {
    case kD3D11StageVertex:
        hr = CreateStageShader(&ID3D11Device::CreateVertexShader, *device, bytecode, m_Shader);
        break;
    case kD3D11StageFragment:
        hr = CreateStageShader(&ID3D11Device::CreatePixelShader, *device, bytecode, m_Shader);
        break;
    case kD3D11StageGeometry:
        hr = CreateStageShader(&ID3D11Device::CreateGeometryShader, *device, bytecode, m_Shader);
        break;
    case kD3D11StageHull:
        hr = CreateStageShader(&ID3D11Device::CreateHullShader, *device, bytecode, m_Shader);
        break;
    default:
        hr = CreateStageShader(&ID3D11Device::CreateDomainShader, *device, bytecode, m_Shader);
        break;
    }
    if (FAILED(hr)) {
        PrintToLog("D3D shader create error for %s shader [0x%08x]\n", kStages[m_Stage].name, unsigned(hr));
        return false;
    }
    SetD3D11DebugName(m_Shader, FormatString("%s-%d", kStages[m_Stage].debugPrefix, int(size)).c_str());
    if (m_Stage == kD3D11StageVertex) {
        if (GfxDeviceD3D11* owner = GetGfxDeviceD3D11())
            m_InputSignature = owner->GetInputSignatures().Register(bytecode.data(), bytecode.size());
    }
    return true;
}

void GpuProgramD3D11::ApplyGpuProgram(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize)
{
    GfxDeviceD3D11* device = GetGfxDeviceD3D11();
    if (!device || m_Stage == 0 || !buffer)
        return;
    ConstantBuffersD3D11& buffers = device->GetConstantBuffers();
    buffers.ResetBinds(m_Stage);

    GpuProgramParamReader reader(buffer, bufferSize);
    // Loose values have no constant buffer on this back-end: read past them.
    if (!ReadParamValueGroup(reader, layout.GetValueParams(), [](const ValueParameter&, const uint8_t*) {}))
        return;
    for (const ConstantBufferParameters& cb : layout.GetConstantBuffers()) {
        const int index = buffers.SetBinding(cb.name, m_Stage, cb.bindSlot, cb.size);
        const bool read =
            ReadParamValueGroup(reader, cb.values, [&](const ValueParameter& param, const uint8_t* value) {
                if (param.isMatrix) {
                    buffers.SetDataAt(index, param.offset, value, 64);
                } else if (param.type == kParamTypeInt) {
                    int32_t integers[4];
                    for (int i = 0; i < 4; ++i) {
                        float f;
                        std::memcpy(&f, value + 4 * i, sizeof(f));
                        integers[i] = int32_t(f);
                    }
                    buffers.SetDataAt(index, param.offset, integers, std::min<int>(param.columns, 4) * 4);
                } else {
                    buffers.SetDataAt(index, param.offset, value, std::min<int>(param.columns, 4) * 4);
                }
            });
        if (!read)
            return;
    }
    ReadParamTextureSection(reader, *device, m_Stage);
    // Compute-buffer entries follow; this back-end binds them with its draws.
}

namespace {
GpuProgram* CreateGpuProgramD3D11(int programType, const void* compiledData, size_t dataSize, GpuProgramInfo&)
{
    // The device layer deletes programs with delete.
    return new GpuProgramD3D11(programType, static_cast<const uint8_t*>(compiledData), dataSize);
}
} // namespace

void RegisterGpuProgramFactoryD3D11()
{
    SetGpuProgramFactory(kGpuProgramFamilyD3D11, &CreateGpuProgramD3D11);
}
