#pragma once

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>

class FileAccessor;
class GIFileStream;
struct GIValueGrid;

// The precomputed GI objects of a scene's GI folder: one file per object, named after its hash and a tag.
// Every stored length is checked against the bytes the file still holds before anything is allocated for it.

struct ProbeSetPosition
{
    float values[4];
};
using ProbeSetPositions = dynamic_array<ProbeSetPosition>;

// The kit's visibility bytes of a system (16-aligned, kit allocator).
struct VisibilityData
{
    void* data = nullptr;
    int64_t length = 0;
};
void DestroyVisibilityData(VisibilityData* visibility);

// 0 "ref", 1 "sse", 3 "ps3", 5 "neo", -1 "sse", anything else "nil".
const char* GetGIPlatformSuffix(int platform);
// "<first two digits>/<32 digits>.<tag>".
EngineString GetGIFileName(const Hash128& hash, const char* tag);
// Opens folder/name for reading, or, for a folder under "archive:/", <folder's grandparent>/Lightmaps/name. A name
// that is empty, absolute or has a ".." part is refused. Reports "Failed opening GI file: '<name>'.\n" unless
// quiet.
bool OpenGIFile(FileAccessor& accessor, const char* folder, const EngineString& name, bool quiet);

// The object readers: null when the stream does not hold the object (or a length overruns the file, or memory
// runs out).
Enlighten::InputWorkspace* ReadInputWorkspace(GIFileStream& stream, uint32_t mask);
Enlighten::RadSystemCore* ReadRadSystemCore(GIFileStream& stream, uint32_t mask);
Enlighten::RadProbeSetCore* ReadRadProbeSetCore(GIFileStream& stream, uint32_t mask);
// Hands back a partly filled object after a short read inside a block, as the kit expects of this type.
Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadAlbedoMaterialData(GIFileStream& stream);
VisibilityData* ReadVisibilityData(GIFileStream& stream);
// False when the block cannot be taken: a negative length, more bytes than the file holds, or no memory (a
// skipped block's length is checked alike).
bool ReadDataBlock(Enlighten::DataBlock& block, GIFileStream& stream);
bool SkipDataBlock(GIFileStream& stream);

// The masks the player reads with.
constexpr uint32_t kInputWorkspaceMask = 255;
constexpr uint32_t kRadSystemCoreMask = 4;
constexpr uint32_t kRadProbeSetCoreMask = 255;

// The eight loaders: true with the object set; with quiet true even when the file did not hold the object (the
// object is then null). Errors: "Failed opening GI file: '%s'.\n", "Failed reading from: '%s'.\n".
bool LoadInputWorkspace(Enlighten::InputWorkspace*& out, const char* folder, const Hash128& hash, int platform,
                        bool quiet);
bool LoadVisibilityData(VisibilityData*& out, const char* folder, const Hash128& hash, bool quiet);
bool LoadAlbedoMaterialData(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const char* folder,
                            const Hash128& hash, bool quiet);
bool LoadRadSystemCore(Enlighten::RadSystemCore*& out, const char* folder, const Hash128& hash, int platform,
                       bool quiet);
bool LoadRGBXTexture(Geo::GeoRGBXTexture*& out, const char* folder, const Hash128& hash, bool quiet);
bool LoadGIValueGrid(GIValueGrid*& out, const char* folder, const Hash128& hash, bool quiet);
bool LoadRadProbeSetCore(Enlighten::RadProbeSetCore*& out, const char* folder, const Hash128& hash, int platform,
                         bool quiet);
bool LoadProbeSetPositions(ProbeSetPositions*& out, const char* folder, const Hash128& hash, bool quiet);
