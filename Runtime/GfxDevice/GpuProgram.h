#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class GfxDevice;
class GpuProgramParamLayout;
struct ShaderChannelMap;

// Program type carried by each compiled sub-program.
enum GpuProgramType
{
    kGpuProgramLegacyGL = 1,
    kGpuProgramGLES31AEP = 2, // ES shading language, newest (2) to oldest (5)
    kGpuProgramGLES31 = 3,
    kGpuProgramGLES3 = 4,
    kGpuProgramGLES2 = 5,
    kGpuProgramGLCore32 = 6, // core shading language, oldest (6) to newest (8)
    kGpuProgramGLCore41 = 7,
    kGpuProgramGLCore43 = 8,
    kGpuProgramD3D9Vertex20 = 9,
    kGpuProgramD3D9Vertex30 = 10,
    kGpuProgramD3D9Pixel20 = 11,
    kGpuProgramD3D9Pixel30 = 12,
    kGpuProgramD3D11VertexLevel9 = 13,
    kGpuProgramD3D11FragmentLevel9 = 14,
    kGpuProgramD3D11Vertex40 = 15,
    kGpuProgramD3D11Vertex50 = 16,
    kGpuProgramD3D11Fragment40 = 17,
    kGpuProgramD3D11Fragment50 = 18,
    kGpuProgramD3D11Geometry40 = 19,
    kGpuProgramD3D11Geometry50 = 20,
    kGpuProgramD3D11Hull = 21,
    kGpuProgramD3D11Domain = 22,
    kGpuProgramForeignFirst = 23, // 23 and 24: an API this player does not have
    kGpuProgramForeignLast = 24,
};

// A device GPU program. Back-ends derive their program objects from it; the device deletes programs through
// this base. A derived constructor that could not make the API object sets the not-supported flag; the
// program is still handed out and callers ask IsSupported.
class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // Binds the program and writes one parameter buffer (see GpuProgramParamLayout) into its constants,
    // textures and buffers.
    virtual void ApplyGpuProgram(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize) = 0;
    virtual bool IsSupported() const { return m_NotSupported == 0; }

    int GetStage() const { return m_Stage; }

protected:
    int32_t m_Stage = -1;
    uint8_t m_NotSupported = 0;
    uint8_t m_DerivedFlag = 0;
    int32_t m_DerivedWord = 0;
};

// One shader sub-program's parameter layout and channel map, owned by the shader code. The loader fills both
// for the Direct3D back-ends; OpenGL-family programs create and fill them from the linked program.
class GpuProgramInfo
{
public:
    GpuProgramInfo() = default;
    ~GpuProgramInfo() { Destroy(); }
    GpuProgramInfo(const GpuProgramInfo&) = delete;
    GpuProgramInfo& operator=(const GpuProgramInfo&) = delete;

    // Each makes its object when there is none and returns it.
    GpuProgramParamLayout* CreateParamLayout();
    ShaderChannelMap* CreateChannelMap();
    // Deletes the layout and the channel map.
    void Destroy();

    GpuProgramParamLayout* GetParamLayout() const { return m_ParamLayout; }
    ShaderChannelMap* GetChannelMap() const { return m_ChannelMap; }
    // The owning shader's name for creation messages; the caller keeps the text alive while it creates.
    void SetShaderName(const char* name) { m_ShaderName = name; }
    const char* GetShaderName() const { return m_ShaderName; }

private:
    GpuProgramParamLayout* m_ParamLayout = nullptr;
    ShaderChannelMap* m_ChannelMap = nullptr;
    const char* m_ShaderName = nullptr;
};

// Program families, each created by its back-end. A back-end installs its factory while it exists; a family
// without one gives no program.
enum GpuProgramFamily
{
    kGpuProgramFamilyLegacyGL = 0,
    kGpuProgramFamilyGL = 1, // OpenGL core/ES
    kGpuProgramFamilyD3D9Vertex = 2,
    kGpuProgramFamilyD3D9Pixel = 3,
    kGpuProgramFamilyD3D11 = 4,
    kGpuProgramFamilyD3D12 = 5,
    kGpuProgramFamilyCount = 6,
};
using GpuProgramFactory = GpuProgram* (*)(int programType, const void* compiledData, size_t dataSize,
                                          GpuProgramInfo& info);
void SetGpuProgramFactory(int family, GpuProgramFactory factory);

// Chooses the family by program type, the real device's renderer kind and the capabilities; an unknown type
// is reported as an error. Null when the device cannot take the type.
GpuProgram* CreateGpuProgramForType(int programType, const void* compiledData, size_t dataSize, GpuProgramInfo& info);
// True when sub-programs of the type must be skipped on the current device. Unknown types answer false so
// that creation reports them.
bool IsGpuProgramTypeUnsupported(int programType);

// Reads the texture block of a parameter buffer at the position (a count n, then n bindings of 12 bytes) and
// hands the bindings to the device; returns the position after the block. A block that does not fit in the
// bytes left binds nothing and gives the end.
const uint8_t* ApplyGpuProgramTextures(const uint8_t* position, const uint8_t* end, GfxDevice& device, int shaderStage);

// Collects the bodies of every "#ifdef <name>" block of the source (nested blocks kept, the outer directive
// lines dropped). The rest, when asked for, is the source without those blocks. An unterminated block ends the
// scan and stays in the rest.
EngineString ExtractIfdefBlocks(std::string_view source, std::string_view name, EngineString* rest);

// The flag tells whether the name ends in "[0]" (length at least 4); the answer is true for an array size
// above 1 or such a name.
bool IsArrayParameterName(const char* name, size_t length, int arraySize, bool* endsInIndexZero);
