#include "Tools/DataWriter/GIDataWriter.h"

namespace gidata {
namespace {
template <typename Value> void Append(std::string& out, Value value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

int32_t StoredLength(int64_t given, size_t actual)
{
    return int32_t(given >= 0 ? given : int64_t(actual));
}
} // namespace

std::string EncodeObject(uint32_t version, const std::string& header, size_t headerBytes,
                         const std::vector<Block>& blocks)
{
    std::string out;
    Append(out, Enlighten::kPrecomputedObjectMagic);
    Append(out, version);
    std::string fitted = header.substr(0, headerBytes);
    fitted.resize(headerBytes, '\0');
    out += fitted;
    for (const Block& block : blocks) {
        Append(out, block.words[0]);
        Append(out, block.words[1]);
        Append(out, block.storedLength < 0 ? int32_t(block.bytes.size()) : int32_t(block.storedLength));
        out += block.bytes;
    }
    return out;
}

std::string EncodeVisibility(const std::string& bytes, int64_t storedLength)
{
    std::string out;
    Append(out, StoredLength(storedLength, bytes.size()));
    return out + bytes;
}

std::string EncodeChunk(const char id[4], const std::string& content)
{
    std::string out(id, 4);
    Append(out, uint32_t(content.size()));
    return out + content;
}

std::string EncodeRGBXTexture(int32_t width, int32_t height, const std::vector<uint32_t>& texels,
                              const std::vector<std::pair<std::string, std::string>>& extraChunks)
{
    std::string content = "RTEX";
    content += EncodeChunk("VERS", Bytes(uint32_t(1)));
    for (const auto& [id, bytes] : extraChunks)
        content += EncodeChunk(id.c_str(), bytes);
    std::string body;
    Append(body, width);
    Append(body, height);
    Append(body, int32_t(0));
    Append(body, int32_t(0));
    body += Bytes(texels);
    content += EncodeChunk("BODY", body);
    return EncodeChunk("FORM", content);
}

std::string EncodeValueGrid(int32_t width, int32_t height, const std::vector<uint32_t>& values)
{
    std::string out;
    Append(out, width);
    Append(out, height);
    return out + Bytes(values);
}

std::string EncodeProbePositions(const std::vector<std::array<float, 4>>& positions, int64_t storedCount)
{
    std::string out;
    Append(out, StoredLength(storedCount, positions.size()));
    return out + Bytes(positions);
}
} // namespace gidata
