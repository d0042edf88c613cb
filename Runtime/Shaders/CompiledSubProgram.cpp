#include "Runtime/Shaders/CompiledSubProgram.h"

#include "Runtime/Foundation/Compression/Decompressor.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

#include <cstring>

namespace {

// Reads little-endian words and padded strings; every read checks what is left, and the first failure sticks.
class RecordReader
{
public:
    RecordReader(const uint8_t* bytes, size_t size) : m_Position(bytes), m_End(bytes + size) {}

    bool Word(uint32_t& value)
    {
        if (!m_Ok || Left() < 4)
            return m_Ok = false;
        value = ReadCompiledWord(m_Position);
        m_Position += 4;
        return true;
    }
    bool Int(int& value)
    {
        uint32_t word = 0;
        if (!Word(word))
            return false;
        value = static_cast<int>(word);
        return true;
    }
    // Length, bytes, padding to a multiple of 4.
    bool Bytes(std::string& text)
    {
        uint32_t length = 0;
        if (!Word(length))
            return false;
        const size_t padded = (static_cast<size_t>(length) + 3) & ~static_cast<size_t>(3);
        if (padded > Left())
            return m_Ok = false;
        text.assign(reinterpret_cast<const char*>(m_Position), length);
        m_Position += padded;
        return true;
    }
    bool Skip(size_t words)
    {
        uint32_t ignored = 0;
        for (size_t i = 0; i < words; ++i)
            if (!Word(ignored))
                return false;
        return true;
    }
    bool Ok() const { return m_Ok; }

private:
    size_t Left() const { return static_cast<size_t>(m_End - m_Position); }

    const uint8_t* m_Position;
    const uint8_t* m_End;
    bool m_Ok = true;
};

bool ReadParameterGroups(RecordReader& reader, ShaderSubProgram& program)
{
    uint32_t groups = 0;
    if (!reader.Word(groups))
        return false;
    for (uint32_t group = 0; group < groups; ++group) {
        std::string name;
        int size = 0;
        uint32_t count = 0;
        if (!reader.Bytes(name) || !reader.Int(size) || !reader.Word(count))
            return false;
        // Group 0 is the global parameters; its name and size mean nothing.
        if (group > 0)
            program.constantBuffers.push_back({name, size, {}, {}});
        for (uint32_t i = 0; i < count; ++i) {
            std::string paramName;
            int baseType = 0, rows = 0, columns = 0, isMatrix = 0, index = 0;
            if (!reader.Bytes(paramName) || !reader.Int(baseType) || !reader.Int(rows) || !reader.Int(columns) ||
                !reader.Int(isMatrix) || !reader.Skip(1) || !reader.Int(index))
                return false;
            if (isMatrix)
                program.AddMatrix(paramName.c_str(), baseType, index, rows);
            else
                program.AddValue(paramName.c_str(), baseType, index, columns);
        }
    }
    return true;
}

bool ReadResources(RecordReader& reader, ShaderSubProgram& program)
{
    uint32_t count = 0;
    if (!reader.Word(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        uint32_t kind = 0, extra = 0;
        int index = 0;
        if (!reader.Bytes(name) || !reader.Word(kind) || !reader.Int(index) || !reader.Word(extra))
            return false;
        switch (kind) {
        case 0: {
            const uint32_t sampler = extra >> 8;
            program.textures.push_back(
                {name, index, sampler == 0xFFFFFF ? -1 : static_cast<int>(sampler), static_cast<int>(extra & 0xFF)});
            break;
        }
        case 1:
            program.constantBufferBindings.push_back({name, index});
            break;
        case 2:
            program.buffers.push_back({name, index});
            break;
        default:
            break;
        }
    }
    return true;
}

std::vector<std::string> g_DevicePlatformNames;

} // namespace

void SetDevicePlatformNames(std::vector<std::string> names)
{
    g_DevicePlatformNames = std::move(names);
}

const std::vector<std::string>& GetDevicePlatformNames()
{
    return g_DevicePlatformNames;
}

bool DecompressSubProgramBlob(const uint8_t* compressed, size_t compressedSize, uint32_t decompressedSize,
                              dynamic_array<uint8_t>& out)
{
    out.clear_dealloc();
    if (compressedSize == 0 || decompressedSize == 0)
        return false;
    // LZ4 cannot expand one stored byte to more than 255.
    if (decompressedSize > compressedSize * 255 + 16)
        return false;
    Decompressor* decompressor = CreateDecompressor(kCompressionLZ4, kMemTempAlloc);
    if (!decompressor)
        return false;
    dynamic_array<uint8_t> result(kMemDynamicArray);
    result.resize_uninitialized(decompressedSize);
    size_t sourceSize = compressedSize;
    size_t produced = decompressedSize;
    const bool ok = result.size() == decompressedSize &&
                    decompressor->DecompressMemory(compressed, sourceSize, result.data(), produced) &&
                    produced == decompressedSize;
    delete decompressor;
    if (!ok)
        return false;
    out = std::move(result);
    return true;
}

bool LookupCompiledSubProgram(const uint8_t* blob, size_t blobSize, uint32_t index, const uint8_t*& data,
                              size_t& dataSize)
{
    data = nullptr;
    dataSize = 0;
    if (!blob || blobSize < 4)
        return false;
    const uint32_t count = ReadCompiledWord(blob);
    if (index >= count)
        return false;
    const size_t entry = 4 + static_cast<size_t>(index) * 8;
    if (entry + 8 > blobSize)
        return false;
    const size_t offset = ReadCompiledWord(blob + entry);
    const size_t size = ReadCompiledWord(blob + entry + 4);
    if (offset > blobSize || size > blobSize - offset)
        return false;
    data = blob + offset;
    dataSize = size;
    return true;
}

std::unique_ptr<ShaderSubProgram> ReadBinarySubProgram(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < 24)
        return nullptr;
    RecordReader reader(bytes, size);
    auto program = std::make_unique<ShaderSubProgram>();
    uint32_t magic = 0, keywordCount = 0;
    if (!reader.Word(magic) || magic != kCompiledSubProgramMagic || !reader.Int(program->programType) ||
        !reader.Skip(3) || !reader.Word(keywordCount))
        return nullptr;
    for (uint32_t i = 0; i < keywordCount; ++i) {
        std::string keyword;
        if (!reader.Bytes(keyword))
            return nullptr;
        const int index = ShaderKeywordMap::GetOrCreate(keyword.c_str());
        if (index >= 0 && index < kMaxShaderKeywords)
            program->keywords.set(static_cast<size_t>(index));
    }
    uint32_t sourceMask = 0, bindingCount = 0;
    if (!reader.Bytes(program->code) || !reader.Word(sourceMask) || !reader.Word(bindingCount))
        return nullptr;
    program->bindings.sourceMask |= sourceMask;
    for (uint32_t i = 0; i < bindingCount; ++i) {
        int source = 0, target = 0;
        if (!reader.Int(source) || !reader.Int(target))
            return nullptr;
        if (target < -1 || target >= kVertexCompCount)
            return nullptr;
        program->bindings.Bind(source, target);
    }
    if (!ReadParameterGroups(reader, *program) || !ReadResources(reader, *program))
        return nullptr;
    return program;
}

bool SkipSubProgram(int renderer, std::string_view name, int d3d11Level, const std::vector<std::string>& deviceNames)
{
    if (name.empty())
        return false;
    const auto contains = [&](std::string_view part) { return name.find(part) != std::string_view::npos; };
    switch (renderer) {
    case kGfxRendererOpenGL:
        return !contains("opengl");
    case kGfxRendererD3D9:
        return !contains("d3d9");
    case kGfxRendererD3D11:
        if (d3d11Level <= 2)
            return !(contains("d3d11") && contains("_9x"));
        return !contains("d3d11");
    case kGfxRendererPS3:
        return !contains("ps3");
    case kGfxRendererXenon:
        return !contains("xbox360");
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        for (const std::string& deviceName : deviceNames)
            if (!deviceName.empty() && contains(deviceName))
                return false;
        return true;
    case kGfxRendererPSVita:
        return !contains("psp2");
    case kGfxRendererPS4:
        return !contains("ps4");
    case kGfxRendererXboxOne:
        return !contains("xboxone");
    default:
        return false;
    }
}
