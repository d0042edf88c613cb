#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Value kinds of a sheet, in the order their index ranges follow each other.
enum ShaderPropertyKind
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropKindCount = 5,
};

// Per-property flags.
enum ShaderPropertyFlags : uint8_t
{
    kShaderPropGammaValue = 1,
    kShaderPropTextureCompanion = 2,
};

// Texture dimensions below the device's TextureDimension codes (2D, 3D, cube, any).
constexpr int kTexPropDimNone = 0;
constexpr int kTexPropDim1D = 1;

// The stored value of a texture property: seven 32-bit words, companion vectors by value offset (-1 none).
struct TexturePropertyValue
{
    int32_t texture = 0;
    int32_t dimension = kTexPropDimNone;
    int32_t requiredDimension = kTexDimAny;
    int32_t defaultTextureName = FastPropertyName::kNotSet;
    int32_t scaleOffsetValue = -1;
    int32_t texelSizeValue = -1;
    int32_t hdrDecodeValue = -1;

    // Stores the identifier and dimension; reports a dimension the property does not accept (they stay stored).
    void Set(int32_t textureId, int32_t textureDimension, FastPropertyName name);
};
static_assert(sizeof(TexturePropertyValue) == 28, "texture values are seven words");

// What a sheet reads of a texture object, filled by the texture's owner.
struct ShaderTextureInfo
{
    int32_t textureId = 0;
    int32_t deviceTextureId = 0;
    int32_t dimension = kTexDim2D;
    int storedWidth = 0;
    int storedHeight = 0;
    int width = 0;
    int height = 0;
    float texelWidth = 1.0f;
    float texelHeight = 1.0f;
    int usageKind = 0;
    bool sRGB = false;
};

// What a shader's texture property declaration gives the default sheet.
struct TexturePropertyDescription
{
    const char* defaultTextureName = "";
    int dimension = kTexDimAny;
};

// HDR decode constants of a texture of the usage kind; colorFlag is the texture's sRGB flag under linear
// rendering.
Vector4f ComputeTextureHDRDecodeValues(int usageKind, bool colorFlag);
// x, y and z converted between gamma and the active colour space (unchanged in gamma space).
Vector4f GammaToActiveColorSpace(const Vector4f& color);
Vector4f ActiveColorSpaceToGamma(const Vector4f& color);

// Shader property values by interned name, grouped by kind (float, vector, matrix, texture, buffer), every value
// in one byte buffer so that copying, hashing and flattening are block copies. Reference-counted: a heap sheet
// (Create) is destroyed by its last Release; a member sheet is never released to zero.
class ShaderPropertySheet
{
public:
    explicit ShaderPropertySheet(int label);
    ShaderPropertySheet(int label, const ShaderPropertySheet& other);
    ShaderPropertySheet(const ShaderPropertySheet&) = delete;
    ShaderPropertySheet& operator=(const ShaderPropertySheet&) = delete;
    virtual ~ShaderPropertySheet();

    static ShaderPropertySheet* Create(int label);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    void CopyFrom(const ShaderPropertySheet& other);
    void Reserve(size_t count);
    void Clear(bool keepMemory);

    int GetPropertyCount() const { return m_Ranges[kShaderPropKindCount]; }
    int GetRangeBegin(int kind) const { return m_Ranges[kind]; }
    int GetRangeEnd(int kind) const { return m_Ranges[kind + 1]; }
    int GetNameAt(int index) const { return m_Names[index]; }
    int GetOffsetAt(int index) const { return m_Offsets[index]; }
    uint8_t GetFlagsAt(int index) const { return m_Flags[index]; }
    const uint8_t* GetValueData() const { return m_Values.data(); }
    size_t GetValueSize() const { return m_Values.size(); }

    // The property index of a name within one kind, or -1.
    int FindProperty(FastPropertyName name, int kind) const;
    bool HasProperty(FastPropertyName name) const;

    // Values as scripts see them: gamma-flagged ones converted back to gamma space.
    float GetFloatAt(int index) const;
    Vector4f GetVectorAt(int index) const;
    // Stored values.
    Matrix4x4f GetMatrixAt(int index) const;
    TexturePropertyValue GetTextureAt(int index) const;
    int32_t GetBufferAt(int index) const;

    // Appends a zero value and returns its byte offset; never looks for an existing property.
    int AddProperty(FastPropertyName name, int kind, size_t byteSize, uint8_t flags);

    void SetFloat(FastPropertyName name, float value, bool gamma = false);
    void SetVector(FastPropertyName name, const Vector4f& value, bool gamma = false);
    void SetVectorComponent(FastPropertyName name, int component, float value, const Vector4f& initial, bool gamma);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetComputeBuffer(FastPropertyName name, int32_t handle);

    // Texture with its companions "_ST", "_TexelSize" and "_HDR"; texture may be null.
    void SetTexture(FastPropertyName name, const ShaderTextureInfo* texture);
    // Texture without companions (script property blocks).
    void SetTextureWithDimension(FastPropertyName name, int32_t textureId, int dimension);
    void SetTextureValue(FastPropertyName name, const TexturePropertyValue& value);
    void SetTextureByID(FastPropertyName name, int32_t textureId, int width, int height, float texelWidth,
                        float texelHeight);
    void SetTextureWithScaleOffset(FastPropertyName name, const ShaderTextureInfo* texture, const Vector2f& scale,
                                   const Vector2f& offset);
    void SetDeviceTextureWithScaleOffset(FastPropertyName name, const ShaderTextureInfo* texture, const Vector2f& scale,
                                         const Vector2f& offset);
    void SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    // Adds a texture property with its three companions (description may be null); returns its index.
    int AddTextureProperty(FastPropertyName name, const TexturePropertyDescription* description);

    uint32_t ComputeHash();
    uint32_t GetHash() const { return m_HashStale ? HashOfContents() : m_Hash; }
    // For writers that change values in place every frame: the hash is worked out when read, until ComputeHash.
    void MarkHashStale() { m_HashStale = true; }

    // Floats and vectors of from interpolated towards to (0 where to lacks them), written into this sheet.
    void Lerp(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t);

    size_t GetFlattenedSize() const;
    void Flatten(void* destination) const;
    // Reads a flattened block in place without owning it (a growth copies). False, with an empty sheet, for a
    // block whose ranges and size do not agree.
    bool AttachFlattened(void* block, size_t byteSize);

private:
    int GetOrAddTextureIndex(FastPropertyName name);
    int AddTextureCompanion(FastPropertyName name, const char* suffix);
    void UpdateTextureValue(int textureIndex, FastPropertyName name, const ShaderTextureInfo* texture,
                            bool ownIdentifier);
    // The companion's value offset, created when the texture value has none yet.
    int EnsureCompanion(int textureIndex, FastPropertyName name, int TexturePropertyValue::*field, const char* suffix);
    void WriteScaleOffset(int textureIndex, FastPropertyName name, Vector2f scale, Vector2f offset);
    int FindOrAdd(FastPropertyName name, int kind, size_t byteSize, bool gamma);
    template <typename T> T Read(int offset) const;
    uint32_t HashOfContents() const;
    template <typename T> void Write(int offset, const T& value);

    std::atomic<int> m_RefCount{1};
    int m_Label;
    int32_t m_Ranges[kShaderPropKindCount + 1] = {};
    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_Offsets;
    dynamic_array<uint8_t> m_Flags;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_Hash = 0;
    bool m_HashStale = false;
};
