#include "Tools/DataWriter/ArchivePacker.h"

#include "Runtime/Archives/ArchiveFormat.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/Archives/ArchiveWriter.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Compression/LZMACompression.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/JsonDocument.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {
// A source larger than this is a mistake in a description.
constexpr uint64_t kMaxSourceBytes = 1ull << 30;

struct CodecDeleter
{
    void operator()(Compressor* compressor) const { delete compressor; }
};

bool ReadSource(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::error_code code;
    const uintmax_t size = std::filesystem::file_size(path, code);
    std::ifstream in(path, std::ios::binary);
    if (code || !in || size > kMaxSourceBytes) {
        error = "cannot read \"" + path.string() + "\"";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteOutput(const std::vector<uint8_t>& bytes, const std::string& path, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = "cannot write \"" + path + "\"";
        return false;
    }
    return true;
}

void AppendString(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// The nodes' bytes one after another, and the nodes' places in that stream.
std::vector<uint8_t> ConcatenateNodes(const std::vector<PackedArchiveNode>& nodes, uint64_t start,
                                      ArchiveNodeList& placed)
{
    std::vector<uint8_t> data;
    for (const PackedArchiveNode& node : nodes) {
        ArchiveNode stored;
        stored.offset = start + data.size();
        stored.size = node.bytes.size();
        stored.flags = node.flags;
        stored.path = node.path.c_str();
        placed.push_back(stored);
        data.insert(data.end(), node.bytes.begin(), node.bytes.end());
    }
    return data;
}

// Raw LZMA1 of the bytes: 5 property bytes and the stream, without an end marker.
bool CompressLZMA(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    std::unique_ptr<Compressor, CodecDeleter> lzma(new (kMemFile) LZMACompressor(kMemFile));
    size_t room = lzma->GetMaxCompressedSize(size);
    out.resize(room);
    if (!lzma->CompressMemory(data, size, out.data(), room))
        return false;
    out.resize(room);
    return true;
}

// Cuts the stream into LZMA blocks; a block LZMA cannot shrink keeps kind 1 with its bytes as they are.
bool CompressLZMABlocks(const std::vector<uint8_t>& data, uint32_t blockSize, bool streamed, ArchiveBlockList& blocks,
                        std::vector<uint8_t>& stored)
{
    const size_t step = streamed ? std::max<size_t>(data.size(), 1) : blockSize;
    for (size_t start = 0; start < data.size(); start += step) {
        const size_t size = std::min(step, data.size() - start);
        std::vector<uint8_t> compressed;
        if (!CompressLZMA(data.data() + start, size, compressed))
            return false;
        ArchiveBlock block;
        block.uncompressedSize = static_cast<uint32_t>(size);
        block.flags = static_cast<uint16_t>(kCompressionLZMA | (streamed ? kArchiveBlockStreamed : 0));
        if (compressed.size() < size || streamed) {
            block.compressedSize = static_cast<uint32_t>(compressed.size());
            stored.insert(stored.end(), compressed.begin(), compressed.end());
        } else {
            block.compressedSize = static_cast<uint32_t>(size);
            stored.insert(stored.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                          data.begin() + static_cast<std::ptrdiff_t>(start + size));
        }
        blocks.push_back(block);
    }
    return true;
}

} // namespace

std::vector<uint8_t> AssembleOrbelFS(ArchiveHeader header, const ArchiveBlockList& blocks, const ArchiveNodeList& nodes,
                                     const std::vector<uint8_t>& stored)
{
    const uint8_t hash[16] = {};
    std::vector<uint8_t> record;
    WriteArchiveBlockInfo(hash, blocks, nodes, record);
    header.flags = (header.flags & ~kArchiveCompressionMask) | kArchiveDirectoryInBlockInfo;
    header.compressedBlockInfoSize = static_cast<uint32_t>(record.size());
    header.uncompressedBlockInfoSize = static_cast<uint32_t>(record.size());
    header.totalSize = ArchiveHeaderSize(header) + record.size() + stored.size();
    std::vector<uint8_t> out;
    WriteArchiveHeader(header, out);
    const bool atEnd = (header.flags & kArchiveBlockInfoAtEnd) != 0;
    if (!atEnd)
        out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), stored.begin(), stored.end());
    if (atEnd)
        out.insert(out.end(), record.begin(), record.end());
    return out;
}

namespace {
// The engine's writer over the process's file system (one of its own when there is none).
bool WriteWithArchiveWriter(const std::vector<PackedArchiveNode>& nodes, const ArchivePackOptions& options,
                            const std::string& outputPath, std::string& error)
{
    const bool ownFileSystem = !FileSystemExists();
    if (ownFileSystem)
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    bool written = false;
    {
        ArchiveWriter writer;
        const uint32_t kind = options.compression == "lz4" ? kCompressionLZ4 : kCompressionNone;
        written = writer.Open(outputPath.c_str(), options.webHeader ? kArchiveWebCompatibleHeader : 0) &&
                  writer.BeginBlock(false, kind, 1, options.blockSize);
        uint64_t offset = 0;
        for (const PackedArchiveNode& node : nodes) {
            written = written && writer.AddData(node.bytes.data(), static_cast<uint32_t>(node.bytes.size())) &&
                      writer.AddNode(node.path.c_str(), node.flags, offset, node.bytes.size());
            offset += node.bytes.size();
        }
        written = written && writer.Finish(nullptr);
    } // the writer's file goes before the file system
    if (ownFileSystem)
        DestroyFileSystem();
    if (!written)
        error = "the archive writer refused \"" + outputPath + "\" (see its error)";
    return written;
}

// The blocks and stored bytes of a container the engine's writer made, read back by the engine's reader.
bool ReadWrittenBlocks(const std::string& path, ArchiveBlockList& blocks, std::vector<uint8_t>& stored,
                       std::string& error)
{
    std::vector<uint8_t> written;
    if (!ReadSource(path, written, error))
        return false;
    const bool ownFileSystem = !FileSystemExists();
    if (ownFileSystem)
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    const bool read = reader->Open(path.c_str()) == 0;
    if (read) {
        blocks = reader->GetBlocks();
        uint64_t storedSize = 0;
        for (const ArchiveBlock& block : blocks)
            storedSize += block.compressedSize;
        const auto start = written.begin() + static_cast<std::ptrdiff_t>(reader->GetDataPosition());
        stored.assign(start, start + static_cast<std::ptrdiff_t>(storedSize));
        reader->CloseFile();
    }
    reader->Release();
    if (ownFileSystem)
        DestroyFileSystem();
    if (!read)
        error = "cannot read back \"" + path + "\"";
    return read;
}

bool PackOrbelFS(const std::vector<PackedArchiveNode>& nodes, const ArchivePackOptions& options,
                 const std::string& outputPath, std::string& error)
{
    ArchiveHeader header;
    header.flags =
        (options.webHeader ? kArchiveWebCompatibleHeader : 0) | (options.blockInfoAtEnd ? kArchiveBlockInfoAtEnd : 0);
    header.formatVersion = options.version < 0 ? kArchiveFormatVersion : options.version;
    const bool viaWriter = options.compression == "none" || options.compression == "lz4";
    if (viaWriter && options.blockInfoAtEnd && header.formatVersion == kArchiveFormatVersion)
        return WriteWithArchiveWriter(nodes, options, outputPath, error);
    ArchiveNodeList placed;
    const std::vector<uint8_t> data = ConcatenateNodes(nodes, 0, placed);
    ArchiveBlockList blocks;
    std::vector<uint8_t> stored;
    if (viaWriter) {
        // Blocks as the engine's writer cuts them, laid out again.
        if (!WriteWithArchiveWriter(nodes, options, outputPath, error) ||
            !ReadWrittenBlocks(outputPath, blocks, stored, error))
            return false;
    } else if (!CompressLZMABlocks(data, options.blockSize, options.compression == "lzma-streamed", blocks, stored)) {
        error = "LZMA compression failed";
        return false;
    }
    return WriteOutput(AssembleOrbelFS(header, blocks, placed, stored), outputPath, error);
}

// "OrbelWeb" (LZMA) and "OrbelRaw" (stored): the directory and the nodes' bytes make one streamed block.
bool PackLegacyWeb(const std::vector<PackedArchiveNode>& nodes, const ArchivePackOptions& options,
                   const std::string& outputPath, std::string& error)
{
    const bool web = options.kind == "web";
    const uint32_t version = options.version < 0 ? 3 : static_cast<uint32_t>(options.version);
    uint64_t directorySize = 4;
    for (const PackedArchiveNode& node : nodes)
        directorySize += node.path.size() + 1 + 8;
    ArchiveNodeList placed;
    const std::vector<uint8_t> data = ConcatenateNodes(nodes, directorySize, placed);
    std::vector<uint8_t> stream;
    AppendBigEndian(stream, nodes.size(), 4);
    for (const ArchiveNode& node : placed) {
        AppendString(stream, node.path.c_str());
        AppendBigEndian(stream, node.offset, 4);
        AppendBigEndian(stream, node.size, 4);
    }
    stream.insert(stream.end(), data.begin(), data.end());
    std::vector<uint8_t> area = stream;
    if (web) {
        std::vector<uint8_t> compressed;
        if (!CompressLZMA(stream.data(), stream.size(), compressed)) {
            error = "LZMA compression failed";
            return false;
        }
        // The legacy layout has the 8-byte little-endian size after the 5 property bytes.
        area.assign(compressed.begin(), compressed.begin() + kLZMAPropertiesSize);
        for (int i = 0; i < 8; ++i)
            area.push_back(static_cast<uint8_t>(static_cast<uint64_t>(stream.size()) >> (8 * i)));
        area.insert(area.end(), compressed.begin() + kLZMAPropertiesSize, compressed.end());
    }
    std::vector<uint8_t> header;
    AppendString(header, web ? "OrbelWeb" : "OrbelRaw");
    AppendBigEndian(header, version, 4);
    AppendString(header, kArchiveEngineVersion);
    AppendString(header, kArchiveEngineRevision);
    if (version >= 4)
        header.insert(header.end(), 20, 0);
    const size_t headerSizeAt = header.size() + 4;
    AppendBigEndian(header, 1, 4); // first count
    AppendBigEndian(header, 0, 4); // header size, set below
    AppendBigEndian(header, 1, 4);
    AppendBigEndian(header, 1, 4);
    AppendBigEndian(header, area.size(), 4);
    AppendBigEndian(header, stream.size(), 4);
    if (version >= 2)
        AppendBigEndian(header, 0, 4); // total size, set below
    if (version >= 3)
        AppendBigEndian(header, 0, 4);
    const uint32_t headerSize = static_cast<uint32_t>(header.size());
    for (int i = 0; i < 4; ++i)
        header[headerSizeAt + i] = static_cast<uint8_t>(headerSize >> (24 - 8 * i));
    if (version >= 2) {
        const uint32_t total = static_cast<uint32_t>(header.size() + area.size());
        const size_t at = header.size() - (version >= 3 ? 8 : 4);
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<uint8_t>(total >> (24 - 8 * i));
    }
    header.insert(header.end(), area.begin(), area.end());
    return WriteOutput(header, outputPath, error);
}

// "OrbelArchive" version 5: a header record, then the directory with its offset tables, then the blocks.
bool PackOrbelArchive(const std::vector<PackedArchiveNode>& nodes, const ArchivePackOptions& options,
                      const std::string& outputPath, std::string& error)
{
    ArchiveNodeList placed;
    const std::vector<uint8_t> data = ConcatenateNodes(nodes, 0, placed);
    ArchiveBlockList blocks;
    std::vector<uint8_t> stored;
    if (options.compression == "lzma" || options.compression == "lzma-streamed") {
        if (!CompressLZMABlocks(data, options.blockSize, options.compression == "lzma-streamed", blocks, stored)) {
            error = "LZMA compression failed";
            return false;
        }
    } else {
        std::unique_ptr<Compressor, CodecDeleter> lz4(CreateCompressor(kCompressionLZ4, kMemFile));
        for (size_t start = 0; start < data.size(); start += options.blockSize) {
            const size_t size = std::min<size_t>(options.blockSize, data.size() - start);
            ArchiveBlock block;
            block.uncompressedSize = static_cast<uint32_t>(size);
            std::vector<uint8_t> compressed(size);
            size_t compressedSize = size;
            if (options.compression == "lz4" &&
                lz4->CompressMemory(data.data() + start, size, compressed.data(), compressedSize) &&
                compressedSize < size) {
                block.flags = kCompressionLZ4;
                compressed.resize(compressedSize);
            } else {
                compressed.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                                  data.begin() + static_cast<std::ptrdiff_t>(start + size));
            }
            block.compressedSize = static_cast<uint32_t>(compressed.size());
            stored.insert(stored.end(), compressed.begin(), compressed.end());
            blocks.push_back(block);
        }
    }
    std::vector<uint8_t> out;
    AppendString(out, "OrbelArchive");
    const uint64_t headerPosition = out.size() + 8;
    AppendBigEndian(out, headerPosition, 8);
    AppendBigEndian(out, 5, 4);
    AppendString(out, kArchiveEngineVersion);
    AppendString(out, kArchiveEngineRevision);
    out.insert(out.end(), 16 + 8, 0);
    const uint64_t distance = out.size() + 4 - headerPosition;
    AppendBigEndian(out, distance, 4);
    std::vector<uint8_t> directory;
    AppendBigEndian(directory, placed.size(), 4);
    for (const ArchiveNode& node : placed) {
        AppendBigEndian(directory, node.offset, 8);
        AppendBigEndian(directory, node.size, 8);
        AppendBigEndian(directory, node.flags, 4);
        AppendString(directory, node.path.c_str());
    }
    AppendBigEndian(directory, blocks.size(), 4);
    uint64_t uncompressed = 0;
    for (size_t i = 0; i <= blocks.size(); ++i) {
        AppendBigEndian(directory, uncompressed, 8);
        if (i < blocks.size())
            uncompressed += blocks[i].uncompressedSize;
    }
    uint64_t compressed = 0;
    for (size_t i = 0; i <= blocks.size(); ++i) {
        const ArchiveBlock block = i < blocks.size() ? blocks[i] : ArchiveBlock();
        AppendBigEndian(directory, compressed, 8);
        AppendBigEndian(directory, block.CompressionKind(), 4);
        AppendBigEndian(directory, block.IsStreamed() ? 1 : 0, 4);
        compressed += block.compressedSize;
    }
    const uint64_t dataPosition = out.size() + 4 + directory.size();
    AppendBigEndian(out, dataPosition, 4);
    out.insert(out.end(), directory.begin(), directory.end());
    out.insert(out.end(), stored.begin(), stored.end());
    return WriteOutput(out, outputPath, error);
}

bool ReadFolderNodes(const std::filesystem::path& folder, std::vector<PackedArchiveNode>& nodes, std::string& error)
{
    std::error_code code;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, code);
         !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code)) {
        if (it->is_regular_file())
            files.push_back(it->path());
    }
    if (code) {
        error = "cannot list \"" + folder.string() + "\"";
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        PackedArchiveNode node;
        node.path = std::filesystem::relative(file, folder).generic_string();
        node.flags = LegacyArchiveNodeFlags(node.path.c_str());
        if (!ReadSource(file, node.bytes, error))
            return false;
        nodes.push_back(std::move(node));
    }
    return true;
}

bool ReadListedNodes(const rapidjson::Value& list, const std::filesystem::path& folder,
                     std::vector<PackedArchiveNode>& nodes, std::string& error)
{
    if (!list.IsArray()) {
        error = "\"nodes\" must be an array";
        return false;
    }
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
        const rapidjson::Value& item = list[i];
        const std::string where = "nodes[" + std::to_string(i) + "]";
        if (!item.IsObject() || !item.HasMember("path") || !item["path"].IsString() || !item.HasMember("source") ||
            !item["source"].IsString()) {
            error = where + " needs a \"path\" and a \"source\" text";
            return false;
        }
        if (const char* unknown = FindUnknownDescriptionKey(item, kArchiveNodeDescriptionKeys)) {
            error = where + ": unknown member \"" + unknown + "\"";
            return false;
        }
        PackedArchiveNode node;
        node.path = item["path"].GetString();
        if (item.HasMember("flags")) {
            if (!item["flags"].IsUint()) {
                error = where + ".flags must be a number of at least 0";
                return false;
            }
            node.flags = item["flags"].GetUint();
        }
        if (!ReadSource(folder / item["source"].GetString(), node.bytes, error))
            return false;
        nodes.push_back(std::move(node));
    }
    return true;
}
} // namespace

bool ReadArchivePackOptions(const rapidjson::Value& root, ArchivePackOptions& options, std::string& error,
                            bool withVersion)
{
    const auto text = [&](const char* name, std::string& value, std::initializer_list<const char*> allowed) {
        if (!root.HasMember(name))
            return true;
        const rapidjson::Value& member = root[name];
        if (member.IsString()) {
            for (const char* candidate : allowed) {
                if (std::strcmp(member.GetString(), candidate) == 0) {
                    value = candidate;
                    return true;
                }
            }
        }
        error = std::string("\"") + name + "\" must be one of its named values";
        return false;
    };
    const auto flag = [&](const char* name, bool& value) {
        if (!root.HasMember(name))
            return true;
        if (!root[name].IsBool()) {
            error = std::string("\"") + name + "\" must be true or false";
            return false;
        }
        value = root[name].GetBool();
        return true;
    };
    if (!text("kind", options.kind, {"fs", "web", "raw", "archive"}) ||
        !text("compression", options.compression, {"none", "lz4", "lzma", "lzma-streamed"}) ||
        !flag("blockInfoAtEnd", options.blockInfoAtEnd) || !flag("webHeader", options.webHeader))
        return false;
    if (root.HasMember("blockSize")) {
        if (!root["blockSize"].IsUint() || root["blockSize"].GetUint() == 0 ||
            root["blockSize"].GetUint() > kMaxArchiveWholeBlockSize) {
            error = "\"blockSize\" must be from 1 to 67108864";
            return false;
        }
        options.blockSize = root["blockSize"].GetUint();
    }
    if (withVersion && root.HasMember("version")) {
        if (!root["version"].IsInt() || root["version"].GetInt() < 0) {
            error = "\"version\" must be a number of at least 0";
            return false;
        }
        options.version = root["version"].GetInt();
    }
    return true;
}

bool PackArchive(const std::vector<PackedArchiveNode>& nodes, const ArchivePackOptions& options,
                 const std::string& outputPath, std::string& error)
{
    if (options.kind == "fs")
        return PackOrbelFS(nodes, options, outputPath, error);
    if (options.kind == "archive")
        return PackOrbelArchive(nodes, options, outputPath, error);
    return PackLegacyWeb(nodes, options, outputPath, error);
}

bool PackArchiveFromJson(const std::string& json, const std::string& folder, const std::string& outputPath,
                         std::string& error)
{
    rapidjson::Document document;
    if (!ParseDescriptionJson(json, document, error))
        return false;
    if (!document.IsObject()) {
        error = "an archive description is an object";
        return false;
    }
    if (const char* unknown = FindUnknownDescriptionKey(document, kArchiveDescriptionKeys)) {
        error = std::string("unknown member \"") + unknown + "\"";
        return false;
    }
    ArchivePackOptions options;
    if (!ReadArchivePackOptions(document, options, error))
        return false;
    std::vector<PackedArchiveNode> nodes;
    if (document.HasMember("folder")) {
        if (!document["folder"].IsString()) {
            error = "\"folder\" must be a text";
            return false;
        }
        if (!ReadFolderNodes(std::filesystem::path(folder) / document["folder"].GetString(), nodes, error))
            return false;
    }
    if (document.HasMember("nodes") && !ReadListedNodes(document["nodes"], folder, nodes, error))
        return false;
    return PackArchive(nodes, options, outputPath, error);
}
