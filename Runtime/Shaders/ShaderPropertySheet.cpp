#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Foundation/Hash/MurmurHash.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {
constexpr uint32_t kSheetHashSeed = 0x9747b28cu;
constexpr size_t kValueSizes[kShaderPropKindCount] = {sizeof(float), sizeof(Vector4f), sizeof(Matrix4x4f),
                                                      sizeof(TexturePropertyValue), sizeof(int32_t)};
const Vector4f kDefaultScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
const Vector4f kDefaultTexelSize(1.0f, 1.0f, 1.0f, 1.0f);

bool IsLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

const char* DimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension <= kTexDimAny ? kNames[dimension] : "unknown";
}

size_t PaddedFlagsSize(size_t count)
{
    return (count + 3) & ~size_t(3);
}

FastPropertyName CompanionName(FastPropertyName name, const char* suffix)
{
    std::string text = name.GetName();
    text += suffix;
    // Not Init: before start-up that would queue the address of this temporary.
    FastPropertyName companion;
    companion.SetIndex(GetFastPropertyIndex(text.c_str()));
    return companion;
}
} // namespace

void TexturePropertyValue::Set(int32_t textureId, int32_t textureDimension, FastPropertyName name)
{
    texture = textureId;
    dimension = textureDimension;
    if ((textureId != 0 || textureDimension != 0) && requiredDimension != kTexDimAny &&
        textureDimension != requiredDimension)
        ReportMessage(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                                   DimensionName(textureDimension), DimensionName(requiredDimension), name.GetName())
                          .c_str(),
                      0, "", __LINE__, kReportError);
}

Vector4f ComputeTextureHDRDecodeValues(int usageKind, bool colorFlag)
{
    switch (usageKind) {
    case 1:
    case 7:
        return Vector4f(colorFlag ? GammaToLinearSpace(2.0f) : 2.0f, 0.01f, 0.0f, 0.0f);
    case 2:
    case 5:
        return colorFlag ? Vector4f(std::pow(5.0f, 2.2f), 2.2f, 0.0f, 0.0f) : Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    case 4:
        return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

Vector4f GammaToActiveColorSpace(const Vector4f& color)
{
    if (!IsLinear())
        return color;
    return Vector4f(GammaToLinearSpace(color.x), GammaToLinearSpace(color.y), GammaToLinearSpace(color.z), color.w);
}

Vector4f ActiveColorSpaceToGamma(const Vector4f& color)
{
    if (!IsLinear())
        return color;
    return Vector4f(LinearToGammaSpace(color.x), LinearToGammaSpace(color.y), LinearToGammaSpace(color.z), color.w);
}

ShaderPropertySheet::ShaderPropertySheet(int label)
    : m_Label(label), m_Names(label), m_Offsets(label), m_Flags(label), m_Values(label)
{
}

ShaderPropertySheet::ShaderPropertySheet(int label, const ShaderPropertySheet& other) : ShaderPropertySheet(label)
{
    CopyFrom(other);
}

ShaderPropertySheet::~ShaderPropertySheet() = default;

ShaderPropertySheet* ShaderPropertySheet::Create(int label)
{
    return NewWithLabel<ShaderPropertySheet>(label, label);
}

void ShaderPropertySheet::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        const int label = m_Label;
        this->~ShaderPropertySheet();
        FreeWithLabel(this, label);
    }
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    if (this == &other)
        return;
    std::memcpy(m_Ranges, other.m_Ranges, sizeof(m_Ranges));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Offsets.assign(other.m_Offsets.begin(), other.m_Offsets.end());
    m_Flags.assign(other.m_Flags.begin(), other.m_Flags.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_Hash = other.GetHash();
    m_HashStale = false;
}

void ShaderPropertySheet::Reserve(size_t count)
{
    m_Names.reserve(count);
    m_Offsets.reserve(count);
    m_Flags.reserve(count);
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::memset(m_Ranges, 0, sizeof(m_Ranges));
    m_Hash = 0;
    m_HashStale = false;
    if (keepMemory) {
        m_Names.clear();
        m_Offsets.clear();
        m_Flags.clear();
        m_Values.clear();
    } else {
        m_Names.clear_dealloc();
        m_Offsets.clear_dealloc();
        m_Flags.clear_dealloc();
        m_Values.clear_dealloc();
    }
}

int ShaderPropertySheet::FindProperty(FastPropertyName name, int kind) const
{
    const int32_t index = name.GetIndex();
    for (int i = m_Ranges[kind]; i < m_Ranges[kind + 1]; ++i)
        if (m_Names[i] == index)
            return i;
    return -1;
}

bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    const int32_t index = name.GetIndex();
    for (int i = 0; i < GetPropertyCount(); ++i)
        if (m_Names[i] == index)
            return true;
    return false;
}

// A negative offset, or one that leaves no room for the value, reads as absent and is never written.
template <typename T> T ShaderPropertySheet::Read(int offset) const
{
    T value{};
    if (offset < 0 || static_cast<size_t>(offset) + sizeof(T) > m_Values.size())
        return value;
    std::memcpy(static_cast<void*>(&value), m_Values.data() + offset, sizeof(T));
    return value;
}

template <typename T> void ShaderPropertySheet::Write(int offset, const T& value)
{
    if (offset < 0 || static_cast<size_t>(offset) + sizeof(T) > m_Values.size())
        return;
    std::memcpy(m_Values.data() + offset, &value, sizeof(T));
}

float ShaderPropertySheet::GetFloatAt(int index) const
{
    const float value = Read<float>(m_Offsets[index]);
    return (m_Flags[index] & kShaderPropGammaValue) && IsLinear() ? LinearToGammaSpace(value) : value;
}

Vector4f ShaderPropertySheet::GetVectorAt(int index) const
{
    const Vector4f value = Read<Vector4f>(m_Offsets[index]);
    return (m_Flags[index] & kShaderPropGammaValue) ? ActiveColorSpaceToGamma(value) : value;
}

Matrix4x4f ShaderPropertySheet::GetMatrixAt(int index) const
{
    return Read<Matrix4x4f>(m_Offsets[index]);
}

TexturePropertyValue ShaderPropertySheet::GetTextureAt(int index) const
{
    return Read<TexturePropertyValue>(m_Offsets[index]);
}

int32_t ShaderPropertySheet::GetBufferAt(int index) const
{
    return Read<int32_t>(m_Offsets[index]);
}

int ShaderPropertySheet::AddProperty(FastPropertyName name, int kind, size_t byteSize, uint8_t flags)
{
    const int index = m_Ranges[kind + 1];
    for (int k = kind + 1; k <= kShaderPropKindCount; ++k)
        ++m_Ranges[k];
    const int32_t offset = static_cast<int32_t>(m_Values.size());
    const int32_t nameIndex = name.GetIndex();
    m_Names.insert(m_Names.begin() + index, nameIndex);
    m_Offsets.insert(m_Offsets.begin() + index, offset);
    m_Flags.insert(m_Flags.begin() + index, flags);
    // Values grow to the exact size: sheets are filled once and then copied around.
    const size_t newSize = m_Values.size() + byteSize;
    m_Values.reserve(newSize);
    m_Values.resize_initialized(newSize, 0);
    return offset;
}

int ShaderPropertySheet::FindOrAdd(FastPropertyName name, int kind, size_t byteSize, bool gamma)
{
    int index = FindProperty(name, kind);
    if (index < 0) {
        AddProperty(name, kind, byteSize, gamma ? kShaderPropGammaValue : 0);
        return m_Ranges[kind + 1] - 1;
    }
    // The gamma flag of a property stays once set.
    if (gamma)
        m_Flags[index] |= kShaderPropGammaValue;
    return index;
}

void ShaderPropertySheet::SetFloat(FastPropertyName name, float value, bool gamma)
{
    const int index = FindOrAdd(name, kShaderPropFloat, sizeof(float), gamma);
    const bool convert = (m_Flags[index] & kShaderPropGammaValue) && IsLinear();
    Write(m_Offsets[index], convert ? GammaToLinearSpace(value) : value);
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const Vector4f& value, bool gamma)
{
    const int index = FindOrAdd(name, kShaderPropVector, sizeof(Vector4f), gamma);
    Write(m_Offsets[index], (m_Flags[index] & kShaderPropGammaValue) ? GammaToActiveColorSpace(value) : value);
}

void ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int component, float value, const Vector4f& initial,
                                             bool gamma)
{
    if (component < 0 || component > 3)
        return;
    int index = FindProperty(name, kShaderPropVector);
    if (index < 0) {
        AddProperty(name, kShaderPropVector, sizeof(Vector4f), gamma ? kShaderPropGammaValue : 0);
        index = m_Ranges[kShaderPropVector + 1] - 1;
        Write(m_Offsets[index], gamma ? GammaToActiveColorSpace(initial) : initial);
    } else if (gamma) {
        m_Flags[index] |= kShaderPropGammaValue;
    }
    const bool convert = (m_Flags[index] & kShaderPropGammaValue) && IsLinear();
    Write(m_Offsets[index] + component * static_cast<int>(sizeof(float)), convert ? GammaToLinearSpace(value) : value);
}

void ShaderPropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    const int index = FindOrAdd(name, kShaderPropMatrix, sizeof(Matrix4x4f), false);
    Write(m_Offsets[index], value);
}

void ShaderPropertySheet::SetComputeBuffer(FastPropertyName name, int32_t handle)
{
    const int index = FindOrAdd(name, kShaderPropBuffer, sizeof(int32_t), false);
    Write(m_Offsets[index], handle);
}

int ShaderPropertySheet::AddTextureCompanion(FastPropertyName name, const char* suffix)
{
    const FastPropertyName companion = CompanionName(name, suffix);
    const int index = FindProperty(companion, kShaderPropVector);
    if (index >= 0) {
        m_Flags[index] |= kShaderPropTextureCompanion;
        return m_Offsets[index];
    }
    return AddProperty(companion, kShaderPropVector, sizeof(Vector4f), kShaderPropTextureCompanion);
}

int ShaderPropertySheet::AddTextureProperty(FastPropertyName name, const TexturePropertyDescription* description)
{
    TexturePropertyValue value;
    if (description) {
        value.requiredDimension = description->dimension;
        value.defaultTextureName =
            GetFastPropertyIndex(description->defaultTextureName ? description->defaultTextureName : "");
    }
    value.scaleOffsetValue = AddTextureCompanion(name, "_ST");
    Write(value.scaleOffsetValue, kDefaultScaleOffset);
    value.texelSizeValue = AddTextureCompanion(name, "_TexelSize");
    Write(value.texelSizeValue, kDefaultTexelSize);
    value.hdrDecodeValue = AddTextureCompanion(name, "_HDR");
    Write(value.hdrDecodeValue, ComputeTextureHDRDecodeValues(0, false));
    const int offset = AddProperty(name, kShaderPropTexture, sizeof(TexturePropertyValue), 0);
    Write(offset, value);
    return m_Ranges[kShaderPropTexture + 1] - 1;
}

int ShaderPropertySheet::GetOrAddTextureIndex(FastPropertyName name)
{
    const int index = FindProperty(name, kShaderPropTexture);
    return index >= 0 ? index : AddTextureProperty(name, nullptr);
}

int ShaderPropertySheet::EnsureCompanion(int textureIndex, FastPropertyName name, int TexturePropertyValue::*field,
                                         const char* suffix)
{
    TexturePropertyValue value = GetTextureAt(textureIndex);
    if (value.*field >= 0)
        return value.*field;
    const int offset = AddTextureCompanion(name, suffix);
    // Adding a vector moved the texture's index (not its value offset): find the value again by name.
    const int index = FindProperty(name, kShaderPropTexture);
    value = GetTextureAt(index);
    value.*field = offset;
    Write(m_Offsets[index], value);
    return offset;
}

void ShaderPropertySheet::UpdateTextureValue(int textureIndex, FastPropertyName name, const ShaderTextureInfo* texture,
                                             bool ownIdentifier)
{
    const int texelOffset = EnsureCompanion(textureIndex, name, &TexturePropertyValue::texelSizeValue, "_TexelSize");
    const int hdrOffset =
        EnsureCompanion(FindProperty(name, kShaderPropTexture), name, &TexturePropertyValue::hdrDecodeValue, "_HDR");
    const int index = FindProperty(name, kShaderPropTexture);
    TexturePropertyValue value = GetTextureAt(index);
    if (texture) {
        const int32_t id = ownIdentifier ? texture->textureId : texture->deviceTextureId;
        value.Set(id, texture->dimension, name);
        const int width = ownIdentifier ? texture->storedWidth : texture->width;
        const int height = ownIdentifier ? texture->storedHeight : texture->height;
        Write(texelOffset, Vector4f(texture->texelWidth, texture->texelHeight, static_cast<float>(width),
                                    static_cast<float>(height)));
        Write(hdrOffset, ComputeTextureHDRDecodeValues(texture->usageKind, IsLinear() && texture->sRGB));
    } else {
        value.Set(0, kTexPropDimNone, name);
        Write(texelOffset, kDefaultTexelSize);
        Write(hdrOffset, ComputeTextureHDRDecodeValues(0, false));
    }
    Write(m_Offsets[index], value);
}

void ShaderPropertySheet::SetTexture(FastPropertyName name, const ShaderTextureInfo* texture)
{
    UpdateTextureValue(GetOrAddTextureIndex(name), name, texture, true);
}

void ShaderPropertySheet::SetTextureWithDimension(FastPropertyName name, int32_t textureId, int dimension)
{
    int index = FindProperty(name, kShaderPropTexture);
    if (index < 0) {
        const int offset = AddProperty(name, kShaderPropTexture, sizeof(TexturePropertyValue), 0);
        Write(offset, TexturePropertyValue());
        index = m_Ranges[kShaderPropTexture + 1] - 1;
    }
    TexturePropertyValue value = GetTextureAt(index);
    value.Set(textureId, dimension, name);
    Write(m_Offsets[index], value);
}

void ShaderPropertySheet::SetTextureValue(FastPropertyName name, const TexturePropertyValue& value)
{
    int index = FindProperty(name, kShaderPropTexture);
    if (index < 0) {
        AddProperty(name, kShaderPropTexture, sizeof(TexturePropertyValue), 0);
        index = m_Ranges[kShaderPropTexture + 1] - 1;
    }
    Write(m_Offsets[index], value);
}

void ShaderPropertySheet::SetTextureByID(FastPropertyName name, int32_t textureId, int width, int height,
                                         float texelWidth, float texelHeight)
{
    const int textureIndex = GetOrAddTextureIndex(name);
    const int texelOffset = EnsureCompanion(textureIndex, name, &TexturePropertyValue::texelSizeValue, "_TexelSize");
    const int hdrOffset =
        EnsureCompanion(FindProperty(name, kShaderPropTexture), name, &TexturePropertyValue::hdrDecodeValue, "_HDR");
    const int index = FindProperty(name, kShaderPropTexture);
    TexturePropertyValue value = GetTextureAt(index);
    value.Set(textureId, textureId != 0 ? kTexDim2D : kTexPropDimNone, name);
    Write(m_Offsets[index], value);
    Write(texelOffset, textureId != 0
                           ? Vector4f(texelWidth, texelHeight, static_cast<float>(width), static_cast<float>(height))
                           : kDefaultTexelSize);
    Write(hdrOffset, ComputeTextureHDRDecodeValues(0, false));
}

void ShaderPropertySheet::WriteScaleOffset(int textureIndex, FastPropertyName name, Vector2f scale, Vector2f offset)
{
    if (std::fabs(scale.x - 1.0f) <= 1e-6f && std::fabs(scale.y - 1.0f) <= 1e-6f)
        scale = Vector2f(1.0f, 1.0f);
    if (std::fabs(offset.x) <= 1e-6f && std::fabs(offset.y) <= 1e-6f)
        offset = Vector2f(0.0f, 0.0f);
    const int stOffset = EnsureCompanion(textureIndex, name, &TexturePropertyValue::scaleOffsetValue, "_ST");
    Write(stOffset, Vector4f(scale.x, scale.y, offset.x, offset.y));
}

void ShaderPropertySheet::SetTextureWithScaleOffset(FastPropertyName name, const ShaderTextureInfo* texture,
                                                    const Vector2f& scale, const Vector2f& offset)
{
    SetTexture(name, texture);
    WriteScaleOffset(FindProperty(name, kShaderPropTexture), name, scale, offset);
}

void ShaderPropertySheet::SetDeviceTextureWithScaleOffset(FastPropertyName name, const ShaderTextureInfo* texture,
                                                          const Vector2f& scale, const Vector2f& offset)
{
    UpdateTextureValue(GetOrAddTextureIndex(name), name, texture, false);
    WriteScaleOffset(FindProperty(name, kShaderPropTexture), name, scale, offset);
}

void ShaderPropertySheet::SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    WriteScaleOffset(GetOrAddTextureIndex(name), name, scale, offset);
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const int index = GetOrAddTextureIndex(name);
    const int stOffset = GetTextureAt(index).scaleOffsetValue;
    Vector4f current = stOffset >= 0 ? Read<Vector4f>(stOffset) : kDefaultScaleOffset;
    float* components[] = {&current.x, &current.y, &current.z, &current.w};
    *components[component] = value;
    WriteScaleOffset(index, name, Vector2f(current.x, current.y), Vector2f(current.z, current.w));
}

uint32_t ShaderPropertySheet::HashOfContents() const
{
    const size_t count = static_cast<size_t>(GetPropertyCount());
    if (count == 0)
        return 0;
    uint32_t hash = MurmurHash2A(m_Names.data(), 4 * count, kSheetHashSeed);
    hash = MurmurHash2A(m_Offsets.data(), 4 * count, hash);
    hash = MurmurHash2A(m_Flags.data(), count, hash);
    return MurmurHash2A(m_Values.data(), m_Values.size(), hash);
}

uint32_t ShaderPropertySheet::ComputeHash()
{
    m_Hash = HashOfContents();
    m_HashStale = false;
    return m_Hash;
}

void ShaderPropertySheet::Lerp(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t)
{
    const bool linear = IsLinear();
    for (int i = from.m_Ranges[kShaderPropFloat]; i < from.m_Ranges[kShaderPropFloat + 1]; ++i) {
        const FastPropertyName name = FastPropertyName::FromIndex(from.m_Names[i]);
        const int other = to.FindProperty(name, kShaderPropFloat);
        const float b = other >= 0 && to.m_Offsets[other] >= 0 ? to.Read<float>(to.m_Offsets[other]) : 0.0f;
        float v = from.Read<float>(from.m_Offsets[i]) * (1.0f - t) + b * t;
        const bool gamma = (from.m_Flags[i] & kShaderPropGammaValue) != 0;
        if (gamma && linear)
            v = LinearToGammaSpace(v);
        SetFloat(name, v, gamma);
    }
    for (int i = from.m_Ranges[kShaderPropVector]; i < from.m_Ranges[kShaderPropVector + 1]; ++i) {
        const FastPropertyName name = FastPropertyName::FromIndex(from.m_Names[i]);
        const int other = to.FindProperty(name, kShaderPropVector);
        const Vector4f b = other >= 0 && to.m_Offsets[other] >= 0 ? to.Read<Vector4f>(to.m_Offsets[other]) : Vector4f();
        Vector4f v = from.Read<Vector4f>(from.m_Offsets[i]) * (1.0f - t) + b * t;
        const bool gamma = (from.m_Flags[i] & kShaderPropGammaValue) != 0;
        if (gamma && linear)
            v = Vector4f(LinearToGammaSpace(v.x), LinearToGammaSpace(v.y), LinearToGammaSpace(v.z), v.w);
        SetVector(name, v, gamma);
    }
}

size_t ShaderPropertySheet::GetFlattenedSize() const
{
    const size_t count = static_cast<size_t>(GetPropertyCount());
    return 28 + 8 * count + PaddedFlagsSize(count) + m_Values.size();
}

void ShaderPropertySheet::Flatten(void* destination) const
{
    const size_t count = static_cast<size_t>(GetPropertyCount());
    uint8_t* out = static_cast<uint8_t*>(destination);
    std::memcpy(out, m_Ranges, sizeof(m_Ranges));
    out += sizeof(m_Ranges);
    // An empty sheet's arrays may have no storage at all: copying from null is undefined even for no bytes.
    if (count) {
        std::memcpy(out, m_Names.data(), 4 * count);
        out += 4 * count;
        std::memcpy(out, m_Offsets.data(), 4 * count);
        out += 4 * count;
        std::memcpy(out, m_Flags.data(), count);
    }
    std::memset(out + count, 0, PaddedFlagsSize(count) - count);
    out += PaddedFlagsSize(count);
    if (!m_Values.empty())
        std::memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    const uint32_t hash = GetHash();
    std::memcpy(out, &hash, sizeof(hash));
}

bool ShaderPropertySheet::AttachFlattened(void* block, size_t byteSize)
{
    Clear(false);
    if (!block || byteSize < 28)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(block);
    int32_t ranges[kShaderPropKindCount + 1];
    std::memcpy(ranges, bytes, sizeof(ranges));
    if (ranges[0] != 0)
        return false;
    for (int k = 0; k < kShaderPropKindCount; ++k)
        if (ranges[k + 1] < ranges[k])
            return false;
    const size_t count = static_cast<size_t>(ranges[kShaderPropKindCount]);
    const size_t valuesStart = sizeof(ranges) + 8 * count + PaddedFlagsSize(count);
    if (count > byteSize || valuesStart + 4 > byteSize)
        return false;
    const size_t valueSize = byteSize - 4 - valuesStart;
    // Every offset must leave room for its kind's value.
    int32_t* offsets = reinterpret_cast<int32_t*>(bytes + sizeof(ranges) + 4 * count);
    for (int k = 0; k < kShaderPropKindCount; ++k)
        for (int i = ranges[k]; i < ranges[k + 1]; ++i) {
            int32_t offset;
            std::memcpy(&offset, offsets + i, sizeof(offset));
            if (offset >= 0 && static_cast<size_t>(offset) + kValueSizes[k] > valueSize)
                return false;
        }
    std::memcpy(m_Ranges, ranges, sizeof(ranges));
    int32_t* names = reinterpret_cast<int32_t*>(bytes + sizeof(ranges));
    m_Names.assign_external(names, names + count);
    m_Offsets.assign_external(offsets, offsets + count);
    uint8_t* flags = bytes + sizeof(ranges) + 8 * count;
    m_Flags.assign_external(flags, flags + count);
    m_Values.assign_external(bytes + valuesStart, bytes + valuesStart + valueSize);
    std::memcpy(&m_Hash, bytes + byteSize - 4, sizeof(m_Hash));
    m_HashStale = false;
    return true;
}
