#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/GIValueGrid.h"

#include <cstring>
#include <new>
#include <string_view>

namespace {
constexpr std::string_view kArchivePrefix = "archive:/";

struct BlockPrefix
{
    uint16_t words[2];
    int32_t length;
};

bool ReadBlockPrefix(GIFileStream& stream, BlockPrefix& prefix)
{
    return stream.Read(&prefix, sizeof(prefix), 1) == 1;
}

EngineString MakeAbsolute(const char* folder, const EngineString& path)
{
    return IsAbsolutePath(folder) ? path : ToAbsolutePath(path.c_str());
}

bool OpenForReading(FileAccessor& accessor, const EngineString& path)
{
    return accessor.Open(path.c_str(), kFileOpenRead) || (accessor.Close(), false);
}

// Reads the magic, the version, the header and the block slots: a slot whose mask bit is clear is skipped.
// slotBits[i] == 0 means the slot is always read.
template <typename T, size_t N>
T* ReadPrecomputedObject(GIFileStream& stream, uint32_t mask, const uint32_t (&slotBits)[N], bool testStream)
{
    static_assert(N == T::kBlockCount);
    uint32_t magic = 0, version = 0;
    if (stream.Read(&magic, 4, 1) != 1 || stream.Read(&version, 4, 1) != 1 ||
        magic != Enlighten::kPrecomputedObjectMagic || version != T::kVersion)
        return nullptr;
    void* block = Geo::GeoAlignedMalloc(sizeof(T), T::kAlignment);
    if (!block)
        return nullptr;
    T* object = new (block) T();
    std::memset(static_cast<void*>(object), 0, sizeof(T));
    stream.Read(object->m_Header, 1, T::kHeaderBytes);
    for (size_t slot = 0; slot < N; ++slot) {
        const bool skipped = slotBits[slot] != 0 && (mask & slotBits[slot]) == 0;
        if (skipped ? !SkipDataBlock(stream) : !ReadDataBlock(object->m_Blocks[slot], stream)) {
            Enlighten::DeletePrecomputedObject(object);
            return nullptr;
        }
    }
    if (testStream && !stream.IsOk()) {
        Enlighten::DeletePrecomputedObject(object);
        return nullptr;
    }
    Enlighten::ConvertEndian(Geo::kNoConversion, object);
    return object;
}

// Opens the object's file, reads it and reports what failed; the accessor is closed on every path.
template <typename T, typename Reader>
bool LoadObject(T*& out, const char* folder, const Hash128& hash, const EngineString& tag, bool quiet, Reader read)
{
    out = nullptr;
    const EngineString name = GetGIFileName(hash, tag.c_str());
    FileAccessor accessor;
    if (!OpenGIFile(accessor, folder, name, quiet)) {
        accessor.Close();
        return false;
    }
    {
        GIFileStream stream(accessor);
        out = read(stream);
    }
    accessor.Close();
    if (out || quiet)
        return true;
    ORBEL_ERROR(FormatString("Failed reading from: '%s'.\n", name.c_str()).c_str());
    return false;
}

EngineString SuffixedTag(const char* tag, int platform)
{
    return EngineString(tag) + "." + GetGIPlatformSuffix(platform);
}
} // namespace

void DestroyVisibilityData(VisibilityData* visibility)
{
    if (!visibility)
        return;
    Geo::GeoAlignedFree(visibility->data);
    DeleteWithLabel(visibility, kMemGI);
}

const char* GetGIPlatformSuffix(int platform)
{
    switch (platform) {
    case -1:
    case 1:
        return "sse";
    case 0:
        return "ref";
    case 3:
        return "ps3";
    case 5:
        return "neo";
    default:
        return "nil";
    }
}

EngineString GetGIFileName(const Hash128& hash, const char* tag)
{
    const EngineString digits = Hash128ToString(hash);
    return digits.substr(0, 2) + "/" + digits + "." + tag;
}

bool OpenGIFile(FileAccessor& accessor, const char* folder, const EngineString& name, bool quiet)
{
    if (IsPlainRelativePath(name)) {
        const EngineString folderText = folder ? folder : "";
        if (OpenForReading(accessor, MakeAbsolute(folderText.c_str(), folderText + "/" + name)))
            return true;
        if (std::string_view(folderText).substr(0, kArchivePrefix.size()) == kArchivePrefix) {
            const EngineString lightmaps = GetParentPathName(GetParentPathName(folderText)) + "/Lightmaps";
            if (OpenForReading(accessor, MakeAbsolute(lightmaps.c_str(), lightmaps + "/" + name)))
                return true;
        }
    }
    if (!quiet)
        ORBEL_ERROR(FormatString("Failed opening GI file: '%s'.\n", name.c_str()).c_str());
    return false;
}

bool ReadDataBlock(Enlighten::DataBlock& block, GIFileStream& stream)
{
    block = Enlighten::DataBlock{};
    BlockPrefix prefix;
    if (!ReadBlockPrefix(stream, prefix))
        return true; // the stream's ok flag tells the reader
    block.m_Words[0] = prefix.words[0];
    block.m_Words[1] = prefix.words[1];
    block.m_Length = prefix.length;
    if (prefix.length < 0 || prefix.length > stream.GetBytesLeft()) {
        block.m_Length = 0;
        return false;
    }
    if (prefix.length == 0)
        return true;
    block.m_Data = Geo::GeoAlignedMalloc(size_t(prefix.length), 16);
    if (!block.m_Data) {
        block.m_Length = 0;
        return false;
    }
    if (stream.Read(block.m_Data, 1, size_t(prefix.length)) != size_t(prefix.length))
        std::memset(block.m_Data, 0, size_t(prefix.length)); // a partly read block holds no stale bytes
    return true;
}

bool SkipDataBlock(GIFileStream& stream)
{
    BlockPrefix prefix;
    if (!ReadBlockPrefix(stream, prefix))
        return true; // the stream's ok flag tells the reader
    if (prefix.length < 0 || prefix.length > stream.GetBytesLeft())
        return false;
    stream.SetPosition(stream.GetPosition() + int64_t(prefix.length));
    return true;
}

Enlighten::InputWorkspace* ReadInputWorkspace(GIFileStream& stream, uint32_t mask)
{
    static constexpr uint32_t kSlots[] = {0, 2, 4, 8, 16};
    return ReadPrecomputedObject<Enlighten::InputWorkspace>(stream, mask, kSlots, true);
}

Enlighten::RadSystemCore* ReadRadSystemCore(GIFileStream& stream, uint32_t mask)
{
    static constexpr uint32_t kSlots[] = {0, 0, 4, 1};
    return ReadPrecomputedObject<Enlighten::RadSystemCore>(stream, mask, kSlots, true);
}

Enlighten::RadProbeSetCore* ReadRadProbeSetCore(GIFileStream& stream, uint32_t mask)
{
    static constexpr uint32_t kSlots[] = {1, 1, 8, 2, 4, 16};
    return ReadPrecomputedObject<Enlighten::RadProbeSetCore>(stream, mask, kSlots, true);
}

Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadAlbedoMaterialData(GIFileStream& stream)
{
    static constexpr uint32_t kSlots[] = {0, 0, 0};
    return ReadPrecomputedObject<Enlighten::ClusterAlbedoWorkspaceMaterialData>(stream, 0, kSlots, false);
}

VisibilityData* ReadVisibilityData(GIFileStream& stream)
{
    int32_t length = 0;
    if (stream.Read(&length, 4, 1) != 1 || length < 0 || length > stream.GetBytesLeft())
        return nullptr;
    void* bytes = Geo::GeoAlignedMalloc(size_t(length), 16);
    if (!bytes)
        return nullptr;
    if (length > 0 && stream.Read(bytes, 1, size_t(length)) != size_t(length)) {
        Geo::GeoAlignedFree(bytes);
        return nullptr;
    }
    VisibilityData* visibility = NewWithLabel<VisibilityData>(kMemGI);
    if (!visibility) {
        Geo::GeoAlignedFree(bytes);
        return nullptr;
    }
    visibility->data = bytes;
    visibility->length = length;
    return visibility;
}

bool LoadInputWorkspace(Enlighten::InputWorkspace*& out, const char* folder, const Hash128& hash, int platform,
                        bool quiet)
{
    return LoadObject(out, folder, hash, SuffixedTag("iws", platform), quiet,
                      [](GIFileStream& stream) { return ReadInputWorkspace(stream, kInputWorkspaceMask); });
}

bool LoadVisibilityData(VisibilityData*& out, const char* folder, const Hash128& hash, bool quiet)
{
    return LoadObject(out, folder, hash, "vis", quiet, ReadVisibilityData);
}

bool LoadAlbedoMaterialData(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const char* folder,
                            const Hash128& hash, bool quiet)
{
    return LoadObject(out, folder, hash, "caw", quiet, ReadAlbedoMaterialData);
}

bool LoadRadSystemCore(Enlighten::RadSystemCore*& out, const char* folder, const Hash128& hash, int platform,
                       bool quiet)
{
    return LoadObject(out, folder, hash, SuffixedTag("rsc", platform), quiet,
                      [](GIFileStream& stream) { return ReadRadSystemCore(stream, kRadSystemCoreMask); });
}

bool LoadRGBXTexture(Geo::GeoRGBXTexture*& out, const char* folder, const Hash128& hash, bool quiet)
{
    return LoadObject(out, folder, hash, "rgb", quiet, [](GIFileStream& stream) -> Geo::GeoRGBXTexture* {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        if (texture && !texture->Load(stream)) {
            texture->Release();
            return nullptr;
        }
        return texture;
    });
}

bool LoadGIValueGrid(GIValueGrid*& out, const char* folder, const Hash128& hash, bool quiet)
{
    return LoadObject(out, folder, hash, "ecm", quiet, [](GIFileStream& stream) -> GIValueGrid* {
        GIValueGrid* grid = GIValueGrid::Create(0, 0);
        if (grid && !grid->Read(stream)) {
            GIValueGrid::Destroy(grid);
            return nullptr;
        }
        return grid;
    });
}

bool LoadRadProbeSetCore(Enlighten::RadProbeSetCore*& out, const char* folder, const Hash128& hash, int platform,
                         bool quiet)
{
    return LoadObject(out, folder, hash, SuffixedTag("rpc", platform), quiet,
                      [](GIFileStream& stream) { return ReadRadProbeSetCore(stream, kRadProbeSetCoreMask); });
}

bool LoadProbeSetPositions(ProbeSetPositions*& out, const char* folder, const Hash128& hash, bool quiet)
{
    return LoadObject(out, folder, hash, "pos", quiet, [](GIFileStream& stream) -> ProbeSetPositions* {
        int32_t count = 0;
        if (stream.Read(&count, 4, 1) != 1 || count < 0 || count > stream.GetBytesLeft() / 16)
            return nullptr;
        ProbeSetPositions* positions = NewWithLabel<ProbeSetPositions>(kMemGI, kMemDynamicArray);
        if (!positions)
            return nullptr;
        positions->resize_uninitialized(size_t(count));
        if (count > 0 && stream.Read(positions->data(), 16, size_t(count)) != size_t(count)) {
            DeleteWithLabel(positions, kMemGI);
            return nullptr;
        }
        return positions;
    });
}
