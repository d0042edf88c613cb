#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include <cstring>

namespace {
GpuProgramFactory g_Factories[kGpuProgramFamilyCount] = {};

constexpr int kFeatureLevelClass10 = 3;

const char kUnrecognisedTypeMessage[] = "GpuProgram creation error: shader program type is unrecognised. You might "
                                        "have a precompiled shader asset from an old Orbel version.";

// Renderer kind of the device programs are made for; -1 without one.
int RealRendererKind()
{
    GfxDevice* device = GetRealGfxDevice();
    return device ? device->GetRenderer() : -1;
}

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// Whether an OpenGL core/ES device at the capabilities' level takes the program type (2 to 8).
bool GLFamilyTakes(int programType, const GpuCaps& caps, bool allowCompatibility)
{
    const int level = caps.glLevel;
    const bool compatible = allowCompatibility;
    switch (programType) {
    case kGpuProgramGLES31AEP:
        return level == kGfxLevelES31AEP || (compatible && caps.hasES31Compatibility);
    case kGpuProgramGLES31:
        return InRange(level, kGfxLevelES31, kGfxLevelES31AEP) || (compatible && caps.hasES31Compatibility);
    case kGpuProgramGLES3:
        return InRange(level, kGfxLevelES3, kGfxLevelES31AEP) || (compatible && caps.hasES3Compatibility);
    case kGpuProgramGLES2:
        return InRange(level, kGfxLevelES2, kGfxLevelES31AEP) || (compatible && caps.hasES2Compatibility);
    case kGpuProgramGLCore32:
        return InRange(level, kGfxLevelCore32, kGfxLevelCore45);
    case kGpuProgramGLCore41:
        return InRange(level, kGfxLevelCore41, kGfxLevelCore45);
    case kGpuProgramGLCore43:
        return InRange(level, kGfxLevelCore43, kGfxLevelCore45);
    default:
        return false;
    }
}

bool IsLevel9Type(int programType)
{
    return programType == kGpuProgramD3D11VertexLevel9 || programType == kGpuProgramD3D11FragmentLevel9;
}

// The family that makes a Direct3D 11 type (13 to 22) on the renderer, or -1.
int D3D11TypeFamily(int programType, int kind, const GpuCaps& caps)
{
    if (kind == kGfxRendererD3D12)
        return kGpuProgramFamilyD3D12;
    if (kind == kGfxRendererXboxOne)
        return kGpuProgramFamilyD3D11;
    if (kind != kGfxRendererD3D11)
        return -1;
    const bool level10 = caps.d3d11FeatureLevelClass >= kFeatureLevelClass10;
    if (IsLevel9Type(programType))
        return level10 ? -1 : kGpuProgramFamilyD3D11;
    if (programType <= kGpuProgramD3D11Fragment50)
        return level10 ? kGpuProgramFamilyD3D11 : -1;
    return kGpuProgramFamilyD3D11;
}

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

GpuProgram* CreateWithFamily(int family, int programType, const void* compiledData, size_t dataSize,
                             GpuProgramInfo& info)
{
    if (family < 0 || !g_Factories[family])
        return nullptr;
    return g_Factories[family](programType, compiledData, dataSize, info);
}
} // namespace

GpuProgramParamLayout* GpuProgramInfo::CreateParamLayout()
{
    if (!m_ParamLayout)
        m_ParamLayout = NewWithLabel<GpuProgramParamLayout>(kMemShader);
    return m_ParamLayout;
}

ShaderChannelMap* GpuProgramInfo::CreateChannelMap()
{
    if (!m_ChannelMap)
        m_ChannelMap = NewWithLabel<ShaderChannelMap>(kMemShader);
    return m_ChannelMap;
}

void GpuProgramInfo::Destroy()
{
    DeleteWithLabel(m_ParamLayout, kMemShader);
    DeleteWithLabel(m_ChannelMap, kMemShader);
    m_ParamLayout = nullptr;
    m_ChannelMap = nullptr;
}

void SetGpuProgramFactory(int family, GpuProgramFactory factory)
{
    if (family >= 0 && family < kGpuProgramFamilyCount)
        g_Factories[family] = factory;
}

GpuProgram* CreateGpuProgramForType(int programType, const void* compiledData, size_t dataSize, GpuProgramInfo& info)
{
    const int kind = RealRendererKind();
    const GpuCaps& caps = GetGpuCaps();
    int family = -1;
    if (programType == kGpuProgramLegacyGL) {
        family = kind == kGfxRendererOpenGL ? kGpuProgramFamilyLegacyGL : -1;
    } else if (InRange(programType, kGpuProgramGLES31AEP, kGpuProgramGLCore43)) {
        family = IsGLCoreOrESDeviceType(kind) && GLFamilyTakes(programType, caps, true) ? kGpuProgramFamilyGL : -1;
    } else if (InRange(programType, kGpuProgramD3D9Vertex20, kGpuProgramD3D9Vertex30)) {
        family = kind == kGfxRendererD3D9 ? kGpuProgramFamilyD3D9Vertex : -1;
    } else if (InRange(programType, kGpuProgramD3D9Pixel20, kGpuProgramD3D9Pixel30)) {
        family = kind == kGfxRendererD3D9 ? kGpuProgramFamilyD3D9Pixel : -1;
    } else if (InRange(programType, kGpuProgramD3D11VertexLevel9, kGpuProgramD3D11Domain)) {
        family = D3D11TypeFamily(programType, kind, caps);
    } else if (!InRange(programType, kGpuProgramForeignFirst, kGpuProgramForeignLast)) {
        ReportMessage(kUnrecognisedTypeMessage, 0, "", __LINE__, kReportError);
    }
    return CreateWithFamily(family, programType, compiledData, dataSize, info);
}

bool IsGpuProgramTypeUnsupported(int programType)
{
    const int kind = RealRendererKind();
    if (kind == kGfxRendererNull)
        return false;
    const GpuCaps& caps = GetGpuCaps();
    if (programType == kGpuProgramLegacyGL)
        return kind != kGfxRendererOpenGL;
    if (InRange(programType, kGpuProgramGLES31AEP, kGpuProgramGLCore43))
        return !(IsGLCoreOrESDeviceType(kind) && GLFamilyTakes(programType, caps, false));
    if (InRange(programType, kGpuProgramD3D9Vertex20, kGpuProgramD3D9Pixel30))
        return kind != kGfxRendererD3D9;
    const bool level10 = caps.d3d11FeatureLevelClass >= kFeatureLevelClass10;
    if (IsLevel9Type(programType)) {
        if (kind == kGfxRendererD3D11)
            return level10;
        return kind != kGfxRendererD3D12;
    }
    if (InRange(programType, kGpuProgramD3D11Vertex40, kGpuProgramD3D11Domain)) {
        if (kind == kGfxRendererD3D11)
            return !level10;
        return kind != kGfxRendererXboxOne && kind != kGfxRendererD3D12;
    }
    return InRange(programType, kGpuProgramForeignFirst, kGpuProgramForeignLast);
}

const uint8_t* ApplyGpuProgramTextures(const uint8_t* position, const uint8_t* end, GfxDevice& device, int shaderStage)
{
    int32_t count = 0;
    if (end - position < static_cast<ptrdiff_t>(sizeof(count)))
        return end;
    std::memcpy(&count, position, sizeof(count));
    position += sizeof(count);
    if (count <= 0)
        return position;
    const size_t bytes = static_cast<size_t>(count) * sizeof(GfxTextureBinding);
    if (static_cast<size_t>(end - position) < bytes)
        return end;
    // The bindings sit at 4-byte alignment inside the byte buffer; copy them out before handing them on.
    GfxTextureBinding bindings[64];
    GfxTextureBinding* target = bindings;
    GfxTextureBinding* allocated = nullptr;
    if (static_cast<size_t>(count) > std::size(bindings))
        target = allocated = static_cast<GfxTextureBinding*>(ORBEL_MALLOC(kMemTempAlloc, bytes));
    if (target) {
        std::memcpy(target, position, bytes);
        device.SetTextures(shaderStage, count, target);
    }
    ORBEL_FREE(kMemTempAlloc, allocated);
    return position + bytes;
}

EngineString ExtractIfdefBlocks(std::string_view source, std::string_view name, EngineString* rest)
{
    static constexpr std::string_view kIf = "#if";
    static constexpr std::string_view kEndif = "#endif";
    EngineString directive = "#ifdef ";
    directive.append(name.data(), name.size());
    const std::string_view marker(directive.data(), directive.size());

    EngineString result;
    if (rest)
        rest->clear();
    size_t searchFrom = 0;
    size_t restFrom = 0;
    bool foundBlock = false;
    while (true) {
        const size_t start = source.find(marker, searchFrom);
        if (start == std::string_view::npos)
            break;
        const size_t bodyStart = start + marker.size();
        if (bodyStart >= source.size() || !IsSpace(source[bodyStart])) {
            searchFrom = bodyStart;
            continue;
        }
        // Positions of the next "#if" and "#endif" are kept until the scan passes them, so nesting stays linear.
        size_t cursor = bodyStart;
        size_t nextIf = source.find(kIf, cursor);
        size_t nextEndif = source.find(kEndif, cursor);
        size_t matchingEndif = std::string_view::npos;
        for (int depth = 1; depth > 0;) {
            if (nextEndif == std::string_view::npos)
                break;
            if (nextIf < nextEndif) {
                ++depth;
                cursor = nextIf + kIf.size();
                nextIf = source.find(kIf, cursor);
            } else {
                --depth;
                cursor = nextEndif + kEndif.size();
                if (depth == 0)
                    matchingEndif = nextEndif;
                nextEndif = source.find(kEndif, cursor);
                if (nextIf != std::string_view::npos && nextIf < cursor)
                    nextIf = source.find(kIf, cursor);
            }
        }
        if (matchingEndif == std::string_view::npos)
            break;
        result.append(source.data() + bodyStart, matchingEndif - bodyStart);
        if (rest && start > restFrom)
            rest->append(source.data() + restFrom, start - restFrom);
        // The character after "#endif" (its line break) goes with the block.
        restFrom = std::min(matchingEndif + kEndif.size() + 1, source.size());
        searchFrom = matchingEndif + kEndif.size();
        foundBlock = true;
    }
    if (rest) {
        if (!foundBlock)
            rest->assign(source.data(), source.size());
        else if (restFrom < source.size())
            rest->append(source.data() + restFrom, source.size() - restFrom);
    }
    return result;
}

bool IsArrayParameterName(const char* name, size_t length, int arraySize, bool* endsInIndexZero)
{
    const bool indexZero = name && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsInIndexZero)
        *endsInIndexZero = indexZero;
    return arraySize > 1 || indexZero;
}
