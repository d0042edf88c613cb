// The RGBX texture and its chunked stream reader: a "FORM" chunk of type "RTEX", a "VERS" chunk, then chunks up
// to the form's end; "BODY" holds the size and the texels.

#include "Platform/GIKit/GIKitInternal.h"
#include "Platform/GIKit/GIKitRecords.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstring>
#include <new>

namespace Geo {
namespace {
constexpr uint32_t kTextureVersion = 1;
constexpr uint32_t kBodyHeaderBytes = 16; // width, height and two words the stand-in does not use

struct ChunkHeader
{
    char id[4];
    uint32_t length;
};

bool ReadValue(IGeoStream& stream, void* value, size_t size)
{
    return stream.Read(value, size, 1) == 1;
}

bool ReadChunkHeader(IGeoStream& stream, ChunkHeader& chunk)
{
    return ReadValue(stream, chunk.id, 4) && ReadValue(stream, &chunk.length, 4);
}

bool IsChunk(const ChunkHeader& chunk, const char* id)
{
    return std::memcmp(chunk.id, id, 4) == 0;
}
} // namespace

GeoRGBXTexture* GeoRGBXTexture::Create()
{
    if (gikit::Enter("Geo::GeoRGBXTexture::Create"))
        return nullptr;
    void* block = GeoAlignedMalloc(sizeof(GeoRGBXTexture), alignof(GeoRGBXTexture));
    return block ? new (block) GeoRGBXTexture() : nullptr;
}

void GeoRGBXTexture::Release()
{
    this->~GeoRGBXTexture();
    GeoAlignedFree(this);
}

GeoRGBXTexture::~GeoRGBXTexture()
{
    Clear();
}

void GeoRGBXTexture::Clear()
{
    GeoAlignedFree(m_Texels);
    m_Texels = nullptr;
    m_Width = m_Height = 0;
}

bool GeoRGBXTexture::ReadBody(IGeoStream& stream, uint32_t length)
{
    int32_t words[4];
    if (length < kBodyHeaderBytes || !ReadValue(stream, words, sizeof(words)))
        return false;
    const int32_t width = words[0], height = words[1];
    // The texels must fill the rest of the chunk exactly, so the chunk's length bounds the allocation.
    if (width < 0 || height < 0 || width > Enlighten::kMaxOutputSide || height > Enlighten::kMaxOutputSide ||
        int64_t(width) * height * 4 != int64_t(length) - kBodyHeaderBytes)
        return false;
    const size_t count = size_t(width) * size_t(height);
    auto* texels = static_cast<uint32_t*>(GeoAlignedMalloc(count * 4, 16));
    if (!texels)
        return false;
    if (count != 0 && stream.Read(texels, 4, count) != count) {
        GeoAlignedFree(texels);
        return false;
    }
    Clear();
    m_Texels = texels;
    m_Width = width;
    m_Height = height;
    return true;
}

bool GeoRGBXTexture::Load(IGeoStream& stream)
{
    gikit::Enter("Geo::GeoRGBXTexture::Load");
    Clear();
    ChunkHeader form;
    char type[4];
    if (!ReadChunkHeader(stream, form) || !IsChunk(form, "FORM") || form.length < 4 || !ReadValue(stream, type, 4) ||
        std::memcmp(type, "RTEX", 4) != 0) {
        gikit::ReportKitError("Stream is not a GeoRGBXTexture object");
        return false;
    }
    const int64_t formEnd = stream.GetPosition() - 4 + int64_t(form.length);
    ChunkHeader version;
    uint32_t versionValue = 0;
    if (!ReadChunkHeader(stream, version) || !IsChunk(version, "VERS") || version.length != 4 ||
        !ReadValue(stream, &versionValue, 4) || versionValue != kTextureVersion)
        return false;
    bool haveBody = false;
    while (stream.IsOk() && stream.GetPosition() < formEnd) {
        ChunkHeader chunk;
        if (!ReadChunkHeader(stream, chunk))
            break;
        const int64_t chunkEnd = stream.GetPosition() + int64_t(chunk.length);
        if (chunkEnd > formEnd) {
            Clear();
            return false;
        }
        if (IsChunk(chunk, "BODY")) {
            if (!ReadBody(stream, chunk.length)) {
                Clear();
                return false;
            }
            haveBody = true;
        } else {
            gikit::ReportKitWarning(
                FormatString("Unknown block : %c%c%c%c\n", chunk.id[0], chunk.id[1], chunk.id[2], chunk.id[3]).c_str());
            stream.SetPosition(chunkEnd);
        }
    }
    if (!stream.IsOk() || !haveBody) {
        Clear();
        return false;
    }
    return true;
}
} // namespace Geo
