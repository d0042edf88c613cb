#pragma once

#include "Platform/D3D11/D3D11Objects.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <map>

// How a texture is sampled; compared byte by byte in memory order when used as a key.
struct SamplerDesc
{
    float mipBias;
    uint8_t filter; // 0 point, 1 bilinear, 2 trilinear
    uint8_t wrap;   // 0 repeat, 1 clamp
    uint8_t anisoLevel;
    uint8_t flags; // SamplerFlags
};
static_assert(sizeof(SamplerDesc) == 8, "sampler descriptions carry no padding");

enum SamplerFlags : uint8_t
{
    kSamplerHasMipMaps = 1,
    kSamplerShadowCompare = 2,
    kSamplerRawDepth = 4, // cancels the comparison
};

// One texture of the back-end, stored under its TextureID. It holds a reference to each object, except records
// of external views and render textures, which borrow them.
struct TextureD3D11
{
    ID3D11Resource* resource;
    ID3D11ShaderResourceView* srv;
    ID3D11UnorderedAccessView* uav;
    SamplerDesc sampler;
};

// Records come from blocks of 255 so that creating textures does not call the allocator each time. A free
// record's first byte holds the index of the next free record of its block.
class TextureRecordPool
{
public:
    static constexpr int kRecordsPerBlock = 255;
    struct Block
    {
        TextureD3D11 records[kRecordsPerBlock];
        Block* next;
        uint8_t firstFree;
        uint8_t freeCount;
    };

    TextureRecordPool() = default;
    ~TextureRecordPool();
    TextureRecordPool(const TextureRecordPool&) = delete;
    TextureRecordPool& operator=(const TextureRecordPool&) = delete;

    // A zeroed record.
    TextureD3D11* Allocate();
    void Free(TextureD3D11* record);
    int GetBlockCount() const;
    // The block holding the record, or null.
    const Block* FindBlock(const TextureD3D11* record) const;
    const Block* GetFirstBlock() const { return m_First; }

private:
    Block* AddBlock();
    static bool Contains(const Block* block, const TextureD3D11* record);

    Block* m_First = nullptr;
    Block* m_Current = nullptr;
    Block* m_LastFreed = nullptr;
};

struct UploadFormat
{
    int format;
    DXGI_FORMAT linearFormat;
    DXGI_FORMAT sRGBFormat;
};

// The DXGI formats of an engine texture format (unknown codes print a message and give UNKNOWN).
UploadFormat GetUploadFormat(int format);
// Whether the device samples 2D textures of the code's linear format.
bool IsUploadFormatSupported(ID3D11Device* device, int format);

// Decompresses one level of a format the device cannot take into 8-bit RGBA (rows of width x height texels, both
// raised to at least 4); the source holds sourceSize bytes. False when it cannot. Filled by the texture module;
// without it such levels are skipped.
using TextureDecompressor = bool (*)(const uint8_t* source, size_t sourceSize, int format, int width, int height,
                                     uint8_t* rgba);
void SetTextureDecompressor(TextureDecompressor decompressor);

constexpr int kD3D11ShaderTypeCount = 6; // 0 none, 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain
constexpr int kD3D11TextureSlotCount = 32;

// Binds views or samplers to one shader type (1 vertex to 5 domain); other types bind nothing.
void SetStageShaderResources(ID3D11DeviceContext* context, int shaderType, UINT slot, UINT count,
                             ID3D11ShaderResourceView* const* views);
void SetStageSamplers(ID3D11DeviceContext* context, int shaderType, UINT slot, UINT count,
                      ID3D11SamplerState* const* samplers);

// The device's texture store: records under their IDs, uploads, and the sampler-state cache.
class TexturesD3D11
{
public:
    TexturesD3D11();
    ~TexturesD3D11();
    TexturesD3D11(const TexturesD3D11&) = delete;
    TexturesD3D11& operator=(const TexturesD3D11&) = delete;

    // Pixel data is read only within dataSize bytes: levels that would reach past it are not sent.
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace);
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, int colorSpace);
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount);
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format);
    void DeleteTexture(TextureID texture);
    // A record that borrows an external view and its 2D texture.
    TextureD3D11* MakeNativeTextureRecord(ID3D11ShaderResourceView* view);
    void SetTextureFromNativeView(TextureID texture, ID3D11ShaderResourceView* view);
    // Stores a record that borrows a render surface's objects (replacing any earlier one under the ID).
    void AddRenderTextureRecord(TextureID texture, ID3D11Resource* resource, ID3D11ShaderResourceView* srv,
                                ID3D11UnorderedAccessView* uav, uint8_t samplerFlags);
    void RemoveRenderTextureRecord(TextureID texture);

    // Binds a texture's view and sampler to a stage; false when there is no record or the texture is what
    // render target 0 renders into (given as its resource) without a random-write view.
    bool SetTexture(int shaderType, int textureSlot, int samplerSlot, TextureID texture,
                    const ID3D11Resource* renderTarget0);
    void SetTextureParams(TextureID texture, int filter, int wrap, int anisoLevel, float mipBias, bool hasMipMaps,
                          int depthSampling);
    ID3D11SamplerState* GetSamplerState(const SamplerDesc& desc);
    ID3D11SamplerState* GetBuiltinSampler(int kind);
    // Forgets which samplers are bound.
    void InvalidateState();
    size_t GetSamplerStateCount() const { return m_Samplers.size(); }
    const TextureRecordPool& GetPool() const { return m_Pool; }

    // Whatever the process copied through staging textures since the last flush.
    static uint64_t GetUploadedByteCount();

private:
    struct SamplerLess
    {
        bool operator()(const SamplerDesc& a, const SamplerDesc& b) const;
    };
    TextureD3D11* CreateRecord(TextureID texture, ID3D11Resource* resource, ID3D11ShaderResourceView* srv);
    void UploadTextureLevelStaged(const uint8_t* data, int format, int width, int height, bool decompress,
                                  ID3D11Resource* destination, DXGI_FORMAT dxgiFormat, int usageMode, bool gdi,
                                  UINT subresource);

    TextureRecordPool m_Pool;
    // IDs with a record from this store; true where the record holds its own references.
    std::map<TextureID, bool> m_Ids;
    std::map<SamplerDesc, ID3D11SamplerState*, SamplerLess> m_Samplers;
    ID3D11SamplerState* m_BoundSamplers[kD3D11ShaderTypeCount][kD3D11TextureSlotCount] = {};
};
