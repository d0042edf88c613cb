#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDeviceD3D11/Tests/Device/D3D11TestFixture.h"
#include "Runtime/Textures/TextureDecompression.h"

#include <numeric>

using Textures = D3D11Test;

namespace {
std::vector<uint8_t> Sequence(size_t size, uint8_t first = 1)
{
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}
} // namespace

TEST_F(Textures, SmallCompressedLevelsAreStagedAsTheLastLevelOfAChain)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    const TextureID texture = device.CreateTextureID();
    // DXT1 8x4 with three levels: 8x4 (two blocks), 4x2 and 2x1 (one block each).
    const std::vector<uint8_t> data = Sequence(16 + 8 + 8);
    ClearD3D11CallLog();
    device.UploadTexture2D(texture, 2, data.data(), data.size(), 8, 4, kTexFormatDXT1, 3, 0, 0, 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateTexture2D 8x4 mips=3 array=1 fmt=71 samples=1 usage=0 bind=0x8 "),
              1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateTexture2D 8x4 mips=1 array=1 fmt=71 samples=1 usage=3 "), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateTexture2D 8x4 mips=2 array=1 fmt=71 samples=1 usage=3 "), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateTexture2D 8x4 mips=3 array=1 fmt=71 samples=1 usage=3 "), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::CopySubresourceRegion dst=2 at 0,0,0 src=2 box=none"), 1u);
    EXPECT_EQ(CountRefusals(), 0u);
    ID3D11Texture2D* resource = TextureOf(texture);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetDebugName(), "Texture2D-" + std::to_string(texture) + "-8x4");
    EXPECT_EQ(SubresourceBytes(resource, 0), std::vector<uint8_t>(data.begin(), data.begin() + 16));
    EXPECT_EQ(SubresourceBytes(resource, 1), std::vector<uint8_t>(data.begin() + 16, data.begin() + 24));
    EXPECT_EQ(SubresourceBytes(resource, 2), std::vector<uint8_t>(data.begin() + 24, data.end()));
    device.SetTextureName(texture, "Rock");
    EXPECT_EQ(resource->GetDebugName(), "Rock");
}

TEST_F(Textures, ColorTexturesArriveAsRGBA)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    struct Case
    {
        int format;
        std::vector<uint8_t> source; // 2x1 texels
        std::vector<uint8_t> rgba;
        int colorSpace;
        DXGI_FORMAT created;
    };
    const Case cases[] = {
        {kTexFormatRGB24, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}, 0, DXGI_FORMAT_R8G8B8A8_UNORM},
        {kTexFormatARGB32, {9, 1, 2, 3, 8, 4, 5, 6}, {1, 2, 3, 9, 4, 5, 6, 8}, 1, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {kTexFormatBGRA32, {3, 2, 1, 9, 6, 5, 4, 8}, {3, 2, 1, 9, 6, 5, 4, 8}, 0, DXGI_FORMAT_B8G8R8A8_UNORM},
        {kTexFormatRGB565, {0x00, 0xF8, 0x1F, 0x00}, {255, 0, 0, 255, 0, 0, 255, 255}, 0, DXGI_FORMAT_R8G8B8A8_UNORM},
    };
    for (const Case& c : cases) {
        const TextureID texture = device.CreateTextureID();
        device.UploadTexture2D(texture, 2, c.source.data(), c.source.size(), 2, 1, c.format, 1, 0, c.colorSpace, 0);
        ID3D11Texture2D* resource = TextureOf(texture);
        ASSERT_NE(resource, nullptr) << c.format;
        EXPECT_EQ(resource->Desc().Format, c.created) << c.format;
        EXPECT_EQ(SubresourceBytes(resource, 0), c.rgba) << c.format;
    }
    EXPECT_EQ(CountRefusals(), 0u);
}

TEST_F(Textures, SingleChannel16BitAtLevel91BecomesOpaqueGrey)
{
    GetD3D11StandInConfig().hardwareLevel = D3D_FEATURE_LEVEL_9_1;
    SetCommandLine({"-force-feature-level-9-1"});
    GfxDeviceD3D11& device = DeviceWithWindow();
    const TextureID texture = device.CreateTextureID();
    const uint8_t texels[] = {0x34, 0x12, 0xCD, 0xAB};
    device.UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 1, kTexFormatR16, 1, 0, 0, 0);
    ID3D11Texture2D* resource = TextureOf(texture);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->Desc().Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(SubresourceBytes(resource, 0), (std::vector<uint8_t>{0x12, 0x12, 0x12, 0xFF, 0xAB, 0xAB, 0xAB, 0xFF}));
}

TEST_F(Textures, SecondUploadKeepsTheFirstTextureAndCopiesWhatFits)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    const TextureID texture = device.CreateTextureID();
    const std::vector<uint8_t> first(2 * 2 * 4, 7);
    device.UploadTexture2D(texture, 2, first.data(), first.size(), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    ID3D11Texture2D* resource = TextureOf(texture);
    ASSERT_NE(resource, nullptr);

    // Larger, with more levels: only the top-left of the first level lands.
    const std::vector<uint8_t> larger = Sequence(4 * 4 * 4 + 2 * 2 * 4);
    ClearD3D11CallLog();
    device.UploadTexture2D(texture, 2, larger.data(), larger.size(), 4, 4, kTexFormatRGBA32, 2, 0, 0, 0);
    EXPECT_EQ(TextureOf(texture), resource);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateTexture2D 4x4 mips=1 array=1 fmt=28 samples=1 usage=0 "), 0u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::CopySubresourceRegion dst=0 at 0,0,0 src=0 box=0,0,0-2,2,1"), 1u);
    EXPECT_EQ(CountRefusals(), 0u);
    std::vector<uint8_t> expected(larger.begin(), larger.begin() + 8);
    expected.insert(expected.end(), larger.begin() + 16, larger.begin() + 24);
    EXPECT_EQ(SubresourceBytes(resource, 0), expected);

    // Smaller: the smaller rectangle only.
    const std::vector<uint8_t> smaller(4, 9);
    device.UploadTexture2D(texture, 2, smaller.data(), smaller.size(), 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    expected.assign({9, 9, 9, 9});
    expected.insert(expected.end(), larger.begin() + 4, larger.begin() + 8);
    expected.insert(expected.end(), larger.begin() + 16, larger.begin() + 24);
    EXPECT_EQ(SubresourceBytes(resource, 0), expected);
    EXPECT_EQ(CountRefusals(), 0u);
}

TEST_F(Textures, OversizedCubeMapsDropTheirLargestLevels)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    GetGpuCaps().maxCubeMapSize = 32;
    // RGBA32 faces of 64 with 7 levels (64 .. 1); every byte of a level carries its face and level.
    std::vector<size_t> levelSizes;
    for (int s = 64; s >= 1; s /= 2)
        levelSizes.push_back(size_t(s) * s * 4);
    const size_t faceBytes = std::accumulate(levelSizes.begin(), levelSizes.end(), size_t(0));
    std::vector<uint8_t> data;
    for (int face = 0; face < 6; ++face)
        for (size_t level = 0; level < levelSizes.size(); ++level)
            data.insert(data.end(), levelSizes[level], uint8_t(face * 16 + level));
    const TextureID cube = device.CreateTextureID();
    ClearD3D11CallLog();
    device.UploadTextureCube(cube, data.data(), data.size(), faceBytes, 64, kTexFormatRGBA32, 7, 0, 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateTexture2D 32x32 mips=6 array=6 fmt=28 samples=1 usage=0 bind=0x8 "
                              "cpu=0x0 misc=0x4"),
              1u);
    ID3D11Texture2D* resource = TextureOf(cube);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetDebugName(), "TextureCube-" + std::to_string(cube) + "-32x32");
    for (int face : {0, 5}) {
        // Face f's level 0 is the requested level 1.
        EXPECT_EQ(SubresourceBytes(resource, UINT(face * 6)),
                  std::vector<uint8_t>(32 * 32 * 4, uint8_t(face * 16 + 1)));
        EXPECT_EQ(SubresourceBytes(resource, UINT(face * 6 + 5)), std::vector<uint8_t>(4, uint8_t(face * 16 + 6)));
    }
    EXPECT_EQ(CountRefusals(), 0u);

    // Without mip levels to drop it is refused.
    const TextureID refused = device.CreateTextureID();
    ReportCapture capture;
    device.UploadTextureCube(refused, data.data(), data.size(), faceBytes, 64, kTexFormatRGBA32, 1, 0, 0);
    EXPECT_TRUE(capture.Contains("Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size "
                                 "supported by hardware: 32\n\tCubemap size: 64\nPossible solutions include enabling "
                                 "mip mapping on the cubemap or reducing cubemap resolution."));
    EXPECT_EQ(TextureIdMap::Find(refused), nullptr);
}

TEST_F(Textures, UnknownFormatCodesGiveUnknownFormats)
{
    DeviceWithWindow();
    for (int code : {0, 22, -1}) {
        ReportCapture capture;
        const UploadFormat format = GetUploadFormat(code);
        EXPECT_TRUE(capture.Contains("Invalid argument passed to GetUploadFormat. Returning unknown\n")) << code;
        EXPECT_EQ(format.linearFormat, DXGI_FORMAT_UNKNOWN);
        EXPECT_EQ(format.sRGBFormat, DXGI_FORMAT_UNKNOWN);
    }
    // Creating with it fails and leaves an empty record that binds and uploads nothing.
    const TextureID texture = m_Device->CreateTextureID();
    const uint8_t data[16] = {};
    ReportCapture capture;
    m_Device->UploadTexture2D(texture, 2, data, sizeof(data), 2, 2, 22, 1, 0, 0, 0);
    EXPECT_TRUE(capture.Contains("d3d11: failed to create 2D texture id=" + std::to_string(texture) +
                                 " w=2 h=2 mips=1 d3dfmt=0 [80070057]\n"));
    ASSERT_NE(TextureIdMap::Find(texture), nullptr);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(texture), nullptr);
}

TEST_F(Textures, FailedStagingSkipsOnlyThatLevel)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    const TextureID texture = device.CreateTextureID();
    const std::vector<uint8_t> data = Sequence(4 * 4 * 4 + 2 * 2 * 4 + 4);
    FailD3D11Call("ID3D11DeviceContext::Map", E_OUTOFMEMORY);
    ReportCapture capture;
    device.UploadTexture2D(texture, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 3, 0, 0, 0);
    EXPECT_TRUE(capture.Contains("d3d11: failed to map staging 2D texture w=4 h=4 d3dfmt=28 [8007000e]\n"));
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::CopySubresourceRegion"), 2u);
    EXPECT_EQ(SubresourceBytes(TextureOf(texture), 2), std::vector<uint8_t>(data.end() - 4, data.end()));
}

TEST_F(Textures, VolumeAndSubRectangleUpdates)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    const TextureID volume = device.CreateTextureID();
    const std::vector<uint8_t> texels = Sequence(2 * 2 * 2 * 3);
    device.UploadTexture3D(volume, texels.data(), texels.size(), 2, 2, 2, kTexFormatRGB24, 1, 0);
    ID3D11Resource* resource = static_cast<const TextureD3D11*>(TextureIdMap::Find(volume))->resource;
    ASSERT_NE(resource, nullptr);
    const std::vector<uint8_t> bytes = SubresourceBytes(resource, 0);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{22, 23, 24, 255}));

    const TextureID texture = device.CreateTextureID();
    const std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    device.UploadTexture2D(texture, 2, zeros.data(), zeros.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const uint8_t patch[] = {1, 2, 3, 4, 5, 6, 7, 8};
    device.UploadTextureSubData2D(texture, patch, sizeof(patch), 0, 2, 3, 2, 1, kTexFormatRGBA32, 0);
    const std::vector<uint8_t> updated = SubresourceBytes(TextureOf(texture), 0);
    EXPECT_EQ(std::vector<uint8_t>(updated.begin() + 3 * 16 + 8, updated.end()),
              std::vector<uint8_t>(std::begin(patch), std::end(patch)));
    // A rectangle outside the texture is refused by the interface and writes nothing.
    device.UploadTextureSubData2D(texture, patch, sizeof(patch), 0, 3, 3, 2, 1, kTexFormatRGBA32, 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::UpdateSubresource refused: box outside the subresource"), 1u);
    EXPECT_EQ(SubresourceBytes(TextureOf(texture), 0), updated);
}

TEST_F(Textures, RecordPoolBlocksAndFreeLists)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    const uint8_t texel[4] = {};
    std::vector<TextureID> ids;
    for (int i = 0; i < TextureRecordPool::kRecordsPerBlock; ++i) {
        ids.push_back(device.CreateTextureID());
        device.UploadTexture2D(ids.back(), 2, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    }
    const TextureRecordPool& pool = device.GetTextures().GetPool();
    EXPECT_EQ(pool.GetBlockCount(), 1);
    ids.push_back(device.CreateTextureID());
    device.UploadTexture2D(ids.back(), 2, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(pool.GetBlockCount(), 2);
    const auto* last = static_cast<const TextureD3D11*>(TextureIdMap::Find(ids.back()));
    EXPECT_NE(pool.FindBlock(last), pool.GetFirstBlock());

    // A freed record of the first block goes back to that block's free list; records keep coming from the block
    // that gave out the last one while it has any.
    const auto* freed = static_cast<const TextureD3D11*>(TextureIdMap::Find(ids[10]));
    device.DeleteTexture(ids[10]);
    EXPECT_EQ(TextureIdMap::Find(ids[10]), nullptr);
    EXPECT_EQ(pool.GetFirstBlock()->freeCount, 1);
    EXPECT_EQ(pool.GetFirstBlock()->firstFree, 10);
    const TextureID again = device.CreateTextureID();
    device.UploadTexture2D(again, 2, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_NE(TextureIdMap::Find(again), freed);
    EXPECT_EQ(pool.FindBlock(static_cast<const TextureD3D11*>(TextureIdMap::Find(again))), pool.FindBlock(last));
    EXPECT_EQ(pool.GetFirstBlock()->freeCount, 1);
    EXPECT_EQ(pool.GetBlockCount(), 2);
}

TEST_F(Textures, NativeViews)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    EXPECT_EQ(device.GetNativeTexturePointer(12345), nullptr);
    ID3D11Device* d3d = GetD3D11Device();

    D3D11_BUFFER_DESC bufferDesc = {64, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    ASSERT_EQ(d3d->CreateBuffer(&bufferDesc, nullptr, &buffer), S_OK);
    ID3D11ShaderResourceView* bufferView = nullptr;
    ASSERT_EQ(d3d->CreateShaderResourceView(buffer, nullptr, &bufferView), S_OK);
    const TextureID fromBuffer = device.CreateTextureID();
    device.RegisterNativeTexture(fromBuffer, bufferView, 0);
    const auto* record = static_cast<const TextureD3D11*>(TextureIdMap::Find(fromBuffer));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->resource, nullptr);
    EXPECT_EQ(record->srv, bufferView);

    D3D11_TEXTURE2D_DESC textureDesc = {
        4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(d3d->CreateTexture2D(&textureDesc, nullptr, &texture), S_OK);
    ID3D11ShaderResourceView* textureView = nullptr;
    ASSERT_EQ(d3d->CreateShaderResourceView(texture, nullptr, &textureView), S_OK);
    const TextureID fromTexture = device.CreateTextureID();
    device.SetTextureFromNativeView(fromTexture, textureView);
    EXPECT_EQ(device.GetNativeTexturePointer(fromTexture), texture);
    // Borrowed: the record took no references.
    EXPECT_EQ(texture->GetRefCount(), 2u);
    device.SetTextureFromNativeView(fromBuffer, textureView);
    EXPECT_EQ(record->resource, texture);

    device.UnregisterNativeTexture(fromBuffer);
    for (D3D11StandInObject* object :
         std::initializer_list<D3D11StandInObject*>{bufferView, buffer, textureView, texture})
        object->Release();
}

TEST_F(Textures, PixelDataIsReadOnlyWithinItsSize)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    const TextureID texture = device.CreateTextureID();
    // Three levels need 64 + 16 + 4 bytes; 70 cover the first level only.
    const std::vector<uint8_t> data = Sequence(70);
    ClearD3D11CallLog();
    device.UploadTexture2D(texture, 2, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 3, 0, 0, 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::CopySubresourceRegion"), 1u);
    EXPECT_EQ(SubresourceBytes(TextureOf(texture), 0), std::vector<uint8_t>(data.begin(), data.begin() + 64));

    const std::vector<uint8_t> patch(7, 1);
    device.UploadTextureSubData2D(texture, patch.data(), patch.size(), 0, 0, 0, 2, 1, kTexFormatRGBA32, 0);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::UpdateSubresource"), 0u);
    const std::vector<uint8_t> faces(6 * 4 * 4 * 4 - 1);
    ClearD3D11CallLog();
    device.UploadTextureCube(device.CreateTextureID(), faces.data(), faces.size(), 4 * 4 * 4, 4, kTexFormatRGBA32, 1, 0,
                             0);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::CopySubresourceRegion"), 5u);
}

TEST_F(Textures, CompressedSubRectanglesStepByBlockRows)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    const TextureID texture = device.CreateTextureID();
    const std::vector<uint8_t> zeros(4 * 8, 0);
    device.UploadTexture2D(texture, 2, zeros.data(), zeros.size(), 8, 8, kTexFormatDXT1, 1, 0, 0, 0);
    // The right column of blocks: two blocks, one per block row.
    const std::vector<uint8_t> blocks = Sequence(16);
    device.UploadTextureSubData2D(texture, blocks.data(), blocks.size(), 0, 4, 0, 4, 8, kTexFormatDXT1, 0);
    const std::vector<uint8_t> bytes = SubresourceBytes(TextureOf(texture), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16),
              std::vector<uint8_t>(blocks.begin(), blocks.begin() + 8));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.end()),
              std::vector<uint8_t>(blocks.begin() + 8, blocks.end()));
    EXPECT_EQ(CountRefusals(), 0u);
}

TEST_F(Textures, DXTLevelsTheDeviceCannotTakeUploadOnceTheDecompressorIsInstalled)
{
    GfxDeviceD3D11& device = DeviceWithWindow();
    GetGpuCaps().hasS3TCCompression = false;
    // DXT1 2x2: one block, red (index 0) and blue (index 1) on its top row.
    const std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0x04, 0x00, 0, 0};
    SetTextureDecompressor(nullptr);
    ClearD3D11CallLog();
    const TextureID skipped = device.CreateTextureID();
    device.UploadTexture2D(skipped, 2, block.data(), block.size(), 2, 2, kTexFormatDXT1, 1, 0, 0, 0);
    ASSERT_NE(TextureOf(skipped), nullptr);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::CopySubresourceRegion"), 0u);

    InstallTextureDecompressors();
    const TextureID uploaded = device.CreateTextureID();
    device.UploadTexture2D(uploaded, 2, block.data(), block.size(), 2, 2, kTexFormatDXT1, 1, 0, 0, 0);
    SetTextureDecompressor(nullptr);
    ID3D11Texture2D* resource = TextureOf(uploaded);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->Desc().Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    EXPECT_EQ(SubresourceBytes(resource, 0), rgba);
}
