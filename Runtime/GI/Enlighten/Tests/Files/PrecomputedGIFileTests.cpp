#include "Platform/GIKit/GIKitRecords.h"
#include "Platform/GIKit/GIKitStandIn.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/GIValueGrid.h"
#include "Runtime/GI/Enlighten/Tests/Support/GIFolderFixture.h"
#include "Tools/DataWriter/GIDataWriter.h"

#include <functional>

// Names, opening, the buffered stream and the eight loaders with their length checks.
namespace precomputed_gi_file_tests {
using namespace Enlighten;
using gidata::Block;

TEST(PrecomputedGIFileNames, NameFollowsTheHashAndTagAndTheSuffixFollowsTheCode)
{
    const Hash128 hash = StringToHash128("0a00000000000000000000000000ff01", 32);
    EXPECT_EQ(GetGIFileName(hash, "iws.sse"), "0a/0a00000000000000000000000000ff01.iws.sse");
    EXPECT_EQ(GetGIFileName(hash, "vis"), "0a/0a00000000000000000000000000ff01.vis");
    const std::vector<std::pair<int, const char*>> suffixes = {{0, "ref"},  {1, "sse"}, {3, "ps3"}, {5, "neo"},
                                                               {-1, "sse"}, {2, "nil"}, {4, "nil"}};
    for (const auto& [code, text] : suffixes)
        EXPECT_STREQ(GetGIPlatformSuffix(code), text) << code;
}

// Paths under "archive:/" are absolute, as the bundle handler answers for them.
class ArchiveHandler : public TestFileSystemHandler
{
public:
    ArchiveHandler() : TestFileSystemHandler("archive", "archive:/") {}
    bool IsAbsolutePath(const char* path) override { return IsOwner(path); }
};

class PrecomputedGIOpenTest : public GIFolderTest
{
protected:
    void SetUp() override { GetFileSystem()->Mount(&archive); }
    void TearDown() override { GetFileSystem()->Unmount(&archive); }
    ArchiveHandler archive;
};

TEST_F(PrecomputedGIOpenTest, AnArchiveFolderTriesTheLightmapsFolderSecondAndOthersTryOnePath)
{
    archive.AddFile("archive:/X/Lightmaps/0a/name.vis", "data");
    FileAccessor accessor;
    EXPECT_TRUE(OpenGIFile(accessor, "archive:/X/GI/Scene", "0a/name.vis", false));
    accessor.Close();
    EXPECT_EQ(archive.Calls("Open"),
              (std::vector<std::string>{"archive:/X/GI/Scene/0a/name.vis", "archive:/X/Lightmaps/0a/name.vis"}));

    archive.log.clear();
    ReportCapture capture;
    EXPECT_FALSE(OpenGIFile(accessor, folder.Path().c_str(), "0a/name.vis", false));
    EXPECT_TRUE(capture.Contains("Failed opening GI file: '0a/name.vis'.\n")) << capture.Finish();
    EXPECT_TRUE(archive.Calls("Open").empty());
}

TEST_F(PrecomputedGIOpenTest, NamesLeavingTheFolderAreRefusedBeforeAnyOpen)
{
    archive.AddFile("archive:/X/secret", "data");
    for (const char* name : {"../secret", "0a/../../secret", "/etc/passwd", "", "0a//x", "a\\..\\b", "archive:/X"}) {
        FileAccessor accessor;
        ReportCapture capture;
        EXPECT_FALSE(OpenGIFile(accessor, "archive:/X/GI", name, false)) << name;
        EXPECT_TRUE(capture.Contains("Failed opening GI file")) << name;
    }
    EXPECT_TRUE(archive.Calls("Open").empty());
}

class GIFileStreamTest : public GIFolderTest
{
protected:
    // A file of `size` numbered bytes, opened.
    void OpenFile(size_t size)
    {
        content.resize(size);
        for (size_t i = 0; i < size; ++i)
            content[i] = char(i * 7 + i / 251);
        WriteTextFile(folder / "stream", content);
        ASSERT_TRUE(accessor.Open((folder / "stream").c_str(), kFileOpenRead));
    }
    ~GIFileStreamTest() override { accessor.Close(); }

    std::string content;
    FileAccessor accessor;
};

TEST_F(GIFileStreamTest, ReadsInsideAcrossAndPastTheWindowEqualPlainReads)
{
    OpenFile(3 * 4096 + 100);
    GIFileStream stream(accessor);
    // (position, bytes): inside the first window, across its end, larger than a window, back again, to the end.
    const std::vector<std::pair<int64_t, size_t>> reads = {{0, 16},  {16, 4000},   {4090, 12},   {4102, 8000},
                                                           {100, 8}, {8192, 4096}, {12288, 100}, {4095, 1}};
    for (const auto& [position, size] : reads) {
        stream.SetPosition(position);
        std::string got(size, '\0');
        EXPECT_EQ(stream.Read(got.data(), 1, size), size) << position;
        EXPECT_TRUE(got == content.substr(size_t(position), size)) << position;
        EXPECT_EQ(stream.GetPosition(), position + int64_t(size));
        EXPECT_EQ(stream.GetBytesLeft(), int64_t(content.size()) - position - int64_t(size));
    }
    EXPECT_TRUE(stream.IsOk());
    EXPECT_FALSE(stream.IsEof());
}

TEST_F(GIFileStreamTest, AShortFileClearsOkAndLeavesThePosition)
{
    OpenFile(4100);
    GIFileStream stream(accessor);
    uint32_t values[4];
    stream.SetPosition(4090);
    EXPECT_EQ(stream.Read(values, 4, 4), 2u) << "the whole elements that arrived";
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(stream.GetPosition(), 4090);

    GIFileStream small(accessor);
    small.SetPosition(4096);
    EXPECT_EQ(small.Read(values, 4, 2), 1u) << "one whole element of the two";
    EXPECT_FALSE(small.IsOk());
    EXPECT_EQ(small.Read(values, 4, 0), 0u);
}

// The files of one valid system and probe set, as a table of (tag, bytes).
struct SystemFiles
{
    InputWorkspaceHeader workspaceHeader{2, 2, 1, 1};
    std::vector<ClusterRecord> clusters{{{0, 0, 0}, {0, 1, 0}, 1}, {{1, 0, 0}, {0, 1, 0}, 1}};
    std::vector<AlbedoTexelRun> runs{{0, 1}, {1, 1}};
    std::vector<DebugPointRecord> points{{{0, 0, 0}, 0}};
    RadSystemCoreHeader coreHeader{{1, 2, 3, 4}, 1, 1, 2, 1, 2, 1, {0, 0}};
    std::vector<OutputTexelRecord> texels{{{0, 1, -1, -1}, {0.5f, 0.5f, 0, 0}}};
    std::vector<FormFactorRecord> factors{{0, 1, 0.25f}};
    std::vector<float> sky{0.5f, 1};

    std::string Workspace() const
    {
        return gidata::EncodeObject<InputWorkspace>(
            workspaceHeader, {{gidata::Bytes(clusters)}, {gidata::Bytes(runs)}, {gidata::Bytes(points)}, {}, {}});
    }
    std::string Core(const Block& fourth = Block{"skipped!", {7, 9}}) const
    {
        return gidata::EncodeObject<RadSystemCore>(
            coreHeader, {{gidata::Bytes(texels), {1, 2}}, {gidata::Bytes(factors)}, {gidata::Bytes(sky)}, fourth});
    }
};

class PrecomputedGILoadTest : public GIFolderTest
{
protected:
    void TearDown() override { ResetGIKitStandIn(); }
    SystemFiles system;
};

TEST_F(PrecomputedGILoadTest, EveryLoaderReadsItsFile)
{
    WriteGIFile(hash, "iws.sse", system.Workspace());
    WriteGIFile(hash, "rsc.sse", system.Core());
    WriteGIFile(hash, "vis", gidata::EncodeVisibility(gidata::Bytes(std::vector<float>{1, 0.5f})));
    AlbedoMaterialHeader materialHeader{2, {0, 0, 0}};
    WriteGIFile(hash, "caw",
                gidata::EncodeObject<ClusterAlbedoWorkspaceMaterialData>(
                    materialHeader, {{std::string(32, 'h')}, {gidata::Bytes(std::vector<float>(8, 0.5f))}, {}}));
    WriteGIFile(hash, "rgb", gidata::EncodeRGBXTexture(2, 1, {0x11223344, 0x55667788}));
    WriteGIFile(hash, "ecm", gidata::EncodeValueGrid(2, 1, {5, 6}));
    RadProbeSetCoreHeader probeHeader{};
    probeHeader.probeCount = 1;
    probeHeader.samplesPerProbe = 1;
    probeHeader.clusterCount = 2;
    WriteGIFile(hash, "rpc.sse",
                gidata::EncodeObject<RadProbeSetCore>(
                    probeHeader, {{gidata::Bytes(ProbeSampleRecord{{0, 1, 0}, 1, 1})}, {}, {}, {}, {}, {}}));
    WriteGIFile(hash, "pos", gidata::EncodeProbePositions({{1, 2, 3, 0}, {4, 5, 6, 0}}));
    const char* path = folder.Path().c_str();

    InputWorkspace* workspace = nullptr;
    ASSERT_TRUE(LoadInputWorkspace(workspace, path, hash, -1, false));
    EXPECT_TRUE(ValidateInputWorkspace(*workspace));
    EXPECT_EQ(GetNumberOfPointsInInputWorkspace(workspace), 1);
    RadSystemCore* core = nullptr;
    ASSERT_TRUE(LoadRadSystemCore(core, path, hash, -1, false));
    EXPECT_TRUE(ValidateRadSystemCore(*core));
    EXPECT_EQ(core->m_Blocks[0].m_Words[0], 1);
    EXPECT_EQ(core->m_Blocks[0].m_Words[1], 2);
    EXPECT_EQ(std::memcmp(core->m_Header, &system.coreHeader, 48), 0);
    // The fourth block is skipped although it is valid.
    EXPECT_EQ(core->m_Blocks[3].m_Data, nullptr);
    EXPECT_EQ(core->m_Blocks[3].m_Length, 0);
    EXPECT_EQ(core->m_Blocks[3].m_Words[0], 0);
    VisibilityData* visibility = nullptr;
    ASSERT_TRUE(LoadVisibilityData(visibility, path, hash, false));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(visibility->data) % 16, 0u);
    EXPECT_TRUE(ValidateVisibilityData(visibility->data, visibility->length, *workspace));
    ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    ASSERT_TRUE(LoadAlbedoMaterialData(material, path, hash, false));
    EXPECT_TRUE(ValidateAlbedoMaterialData(*material));
    Geo::GeoRGBXTexture* texture = nullptr;
    ASSERT_TRUE(LoadRGBXTexture(texture, path, hash, false));
    EXPECT_EQ(texture->GetTexels()[1], 0x55667788u);
    GIValueGrid* grid = nullptr;
    ASSERT_TRUE(LoadGIValueGrid(grid, path, hash, false));
    EXPECT_EQ(grid->width, 2);
    EXPECT_EQ(grid->values[1], 6u);
    RadProbeSetCore* probes = nullptr;
    ASSERT_TRUE(LoadRadProbeSetCore(probes, path, hash, -1, false));
    EXPECT_TRUE(ValidateRadProbeSetCore(*probes));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(probes) % 16, 0u);
    ProbeSetPositions* positions = nullptr;
    ASSERT_TRUE(LoadProbeSetPositions(positions, path, hash, false));
    ASSERT_EQ(positions->size(), 2u);
    EXPECT_EQ((*positions)[1].values[2], 6.0f);

    DeletePrecomputedObject(workspace);
    DeletePrecomputedObject(core);
    DeletePrecomputedObject(material);
    DeletePrecomputedObject(probes);
    DestroyVisibilityData(visibility);
    texture->Release();
    GIValueGrid::Destroy(grid);
    DeleteWithLabel(positions, kMemGI);
}

TEST_F(PrecomputedGILoadTest, AMissingFileReportsItsNameUnlessQuiet)
{
    RadSystemCore* core = reinterpret_cast<RadSystemCore*>(&system); // must be overwritten
    {
        ReportCapture capture;
        EXPECT_FALSE(LoadRadSystemCore(core, folder.Path().c_str(), hash, -1, false));
        EXPECT_TRUE(capture.Contains("Failed opening GI file: '" + std::string(GetGIFileName(hash, "rsc.sse").c_str()) +
                                     "'.\n"))
            << capture.Finish();
    }
    ReportCapture capture;
    EXPECT_FALSE(LoadRadSystemCore(core, folder.Path().c_str(), hash, -1, true));
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(core, nullptr);
}

std::string WithWord(std::string bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
}

// Core files that open but hold no readable core: each gives "Failed reading from" and no object.
TEST_F(PrecomputedGILoadTest, UnreadableCoresFailWithTheirNameAndLeaveNoObject)
{
    const std::string good = system.Core();
    const size_t firstLength = 8 + 48 + 4; // the first block's length word
    std::string truncated = good.substr(0, good.size() - 10);
    const std::vector<std::pair<const char*, std::function<std::string()>>> cases = {
        {"wrong magic", [&] { return WithWord(good, 0, 0x12345678); }},
        {"other version", [&] { return WithWord(good, 4, 35); }},
        {"negative block length", [&] { return WithWord(good, firstLength, -32); }},
        {"block longer than the file", [&] { return WithWord(good, firstLength, 0x7fffffff); }},
        {"skipped block longer than the file", [&] { return WithWord(good, good.size() - 8 - 4, 9); }},
        {"short file", [&] { return truncated; }},
        {"header only", [&] { return good.substr(0, 20); }},
        {"no memory for the object",
         [&] {
             FailGIKitCall("Geo::AnsiAllocator::Allocate");
             return good;
         }},
        {"no memory for a block",
         [&] {
             FailGIKitCall("Geo::AnsiAllocator::Allocate", 2);
             return good;
         }},
    };
    const size_t liveBefore = CountLiveGIKitAllocations();
    for (const auto& [name, bytes] : cases) {
        WriteGIFile(hash, "rsc.sse", bytes());
        RadSystemCore* core = nullptr;
        ReportCapture capture;
        EXPECT_FALSE(LoadRadSystemCore(core, folder.Path().c_str(), hash, -1, false)) << name;
        EXPECT_EQ(core, nullptr) << name;
        EXPECT_TRUE(
            capture.Contains("Failed reading from: '" + std::string(GetGIFileName(hash, "rsc.sse").c_str()) + "'.\n"))
            << name << ": " << capture.Finish();
        EXPECT_EQ(CountLiveGIKitAllocations(), liveBefore) << name << ": what was built is freed";
        ResetGIKitStandIn();
    }
    WriteGIFile(hash, "rsc.sse", truncated);
    RadSystemCore* core = nullptr;
    EXPECT_TRUE(LoadRadSystemCore(core, folder.Path().c_str(), hash, -1, true)) << "quiet";
    EXPECT_EQ(core, nullptr);
}

TEST_F(PrecomputedGILoadTest, AZeroLengthBlockKeepsANullBlock)
{
    system.points.clear();
    system.workspaceHeader.debugPointCount = 0;
    WriteGIFile(hash, "iws.sse", system.Workspace());
    InputWorkspace* workspace = nullptr;
    ASSERT_TRUE(LoadInputWorkspace(workspace, folder.Path().c_str(), hash, -1, false));
    for (int slot : {2, 3, 4}) {
        EXPECT_EQ(workspace->m_Blocks[slot].m_Data, nullptr) << slot;
        EXPECT_EQ(workspace->m_Blocks[slot].m_Length, 0) << slot;
    }
    EXPECT_NE(workspace->m_Blocks[0].m_Data, nullptr);
    EXPECT_TRUE(ValidateInputWorkspace(*workspace));
    DeletePrecomputedObject(workspace);
}

// The records the loaders read themselves, and the visibility bytes: (tag, bytes, loads).
TEST_F(PrecomputedGILoadTest, GridPositionAndVisibilityLengthsAreCheckedAgainstTheFile)
{
    struct Case
    {
        const char* name;
        const char* tag;
        std::string bytes;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"empty grid", "ecm", gidata::EncodeValueGrid(0, 5, {}), true},
        {"negative grid", "ecm", gidata::EncodeValueGrid(-2, 3, {}), true},
        {"grid short of values", "ecm", gidata::EncodeValueGrid(3, 3, {1, 2}), false},
        {"grid larger than memory", "ecm", gidata::EncodeValueGrid(65536, 65536, {1}), false},
        {"grid without height", "ecm", gidata::EncodeValueGrid(3, 3, {}).substr(0, 4), false},
        {"positions short", "pos", gidata::EncodeProbePositions({{1, 2, 3, 4}}, 2), false},
        {"positions negative", "pos", gidata::EncodeProbePositions({}, 0xffffffffLL), false},
        {"no positions", "pos", gidata::EncodeProbePositions({}), true},
        {"visibility short", "vis", gidata::EncodeVisibility("abc", 4), false},
        {"visibility negative", "vis", gidata::EncodeVisibility("abc", 0xfffffffd), false},
    };
    for (const Case& c : cases) {
        WriteGIFile(hash, c.tag, c.bytes);
        ReportCapture capture;
        bool loaded = false;
        if (std::string(c.tag) == "ecm") {
            GIValueGrid* grid = nullptr;
            loaded = LoadGIValueGrid(grid, folder.Path().c_str(), hash, false);
            EXPECT_EQ(grid != nullptr, loaded) << c.name;
            if (grid) {
                EXPECT_EQ(grid->values, nullptr) << c.name;
            }
            GIValueGrid::Destroy(grid);
        } else if (std::string(c.tag) == "pos") {
            ProbeSetPositions* positions = nullptr;
            loaded = LoadProbeSetPositions(positions, folder.Path().c_str(), hash, false);
            EXPECT_EQ(positions != nullptr, loaded) << c.name;
            DeleteWithLabel(positions, kMemGI);
        } else {
            VisibilityData* visibility = nullptr;
            loaded = LoadVisibilityData(visibility, folder.Path().c_str(), hash, false);
            DestroyVisibilityData(visibility);
        }
        EXPECT_EQ(loaded, c.loads) << c.name;
        EXPECT_EQ(capture.Contains("Failed reading from: '"), !c.loads) << c.name;
    }
}
} // namespace precomputed_gi_file_tests
