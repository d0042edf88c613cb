// A warm 64 MB archive read front to back in 64 KB pieces through the archive reader, against the least a reader
// of the same container must do: LZ4 blocks against pread of each stored block, LZ4_decompress_safe and the copy;
// stored blocks against pread of the same bytes; one streamed LZMA block against liblzma's raw decoder fed and
// emptied in 128 KiB pieces.
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Tools/DataWriter/ArchivePacker.h"
#include "bench/BenchTimings.h"
#include "bench/WordText.h"

#include <fcntl.h>
#include <lz4.h>
#include <lzma.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr size_t kArchiveSize = 64u << 20;
constexpr size_t kPieceSize = 64u << 10;
constexpr uint32_t kBlockSize = 131072;

// One packed container, opened by the engine's reader, with what the plain side needs of its layout.
struct Packed
{
    std::string path;
    ArchiveStorageReader* reader = nullptr;
    ArchiveBlockList blocks;
    uint64_t dataPosition = 0;
    int descriptor = -1;
};

struct Fixture
{
    std::string folder;
    Packed lz4;
    Packed stored;
    Packed lzma;
    std::vector<uint8_t> text;

    Fixture()
    {
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
        char pattern[] = "/tmp/orbel-archive-bench-XXXXXX";
        folder = mkdtemp(pattern);
        text = WordText(kArchiveSize);
        const std::vector<PackedArchiveNode> nodes = {{"data", text, 0}};
        Pack(nodes, "lz4", lz4);
        Pack(nodes, "none", stored);
        Pack(nodes, "lzma-streamed", lzma);
    }
    ~Fixture()
    {
        for (Packed* packed : {&lz4, &stored, &lzma}) {
            packed->reader->CloseFile();
            packed->reader->Release();
            close(packed->descriptor);
        }
        std::filesystem::remove_all(folder);
        DestroyFileSystem();
    }

    void Pack(const std::vector<PackedArchiveNode>& nodes, const char* compression, Packed& packed)
    {
        ArchivePackOptions options;
        options.compression = compression;
        options.blockSize = kBlockSize;
        packed.path = folder + "/" + compression + ".orbel";
        std::string error;
        if (!PackArchive(nodes, options, packed.path, error)) {
            std::fprintf(stderr, "packing failed: %s\n", error.c_str());
            std::exit(1);
        }
        packed.reader = ArchiveStorageReader::Create();
        if (packed.reader->Open(packed.path.c_str()) != 0)
            std::exit(1);
        packed.blocks = packed.reader->GetBlocks();
        packed.dataPosition = packed.reader->GetDataPosition();
        packed.descriptor = open(packed.path.c_str(), O_RDONLY);
        // Warm: the whole file in the page cache before anything is timed.
        std::vector<uint8_t> sink(1 << 20);
        while (read(packed.descriptor, sink.data(), sink.size()) > 0) {
        }
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// A side's last pass delivered the whole stream, and its last piece is the text's end.
void CheckPass(benchmark::State& state, uint64_t delivered, const std::vector<uint8_t>& lastPiece)
{
    const std::vector<uint8_t>& text = GetFixture().text;
    CheckEqual(state, delivered, kArchiveSize, "the bytes of the last pass") &&
        CheckWork(state, std::equal(lastPiece.begin(), lastPiece.end(), text.end() - std::ptrdiff_t(lastPiece.size())),
                  "the last piece holds the end of the text");
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kArchiveSize));
}

void EngineRead(benchmark::State& state, Packed& packed)
{
    std::vector<uint8_t> piece(kPieceSize);
    uint64_t delivered = 0;
    for (auto _ : state) {
        delivered = 0;
        for (uint64_t position = 0; position < kArchiveSize; position += kPieceSize) {
            uint64_t got = 0;
            if (!packed.reader->Read(position, kPieceSize, piece.data(), &got) || got != kPieceSize) {
                state.SkipWithError("read failed");
                return;
            }
            benchmark::DoNotOptimize(piece.data());
            delivered += got;
        }
    }
    CheckPass(state, delivered, piece);
    SetBytes(state);
}

void LZ4Engine(benchmark::State& state)
{
    EngineRead(state, GetFixture().lz4);
}

// pread of each stored block, LZ4_decompress_safe into a block buffer, then the pieces copied out of it.
void LZ4Plain(benchmark::State& state)
{
    Packed& packed = GetFixture().lz4;
    std::vector<char> storedBytes(kBlockSize + kBlockSize / 255 + 16);
    std::vector<char> block(kBlockSize);
    std::vector<uint8_t> piece(kPieceSize);
    uint64_t delivered = 0;
    for (auto _ : state) {
        delivered = 0;
        uint64_t offset = packed.dataPosition;
        for (const ArchiveBlock& info : packed.blocks) {
            if (pread(packed.descriptor, storedBytes.data(), info.compressedSize, static_cast<off_t>(offset)) !=
                static_cast<ssize_t>(info.compressedSize)) {
                state.SkipWithError("pread failed");
                return;
            }
            offset += info.compressedSize;
            if (info.CompressionKind() == 0)
                std::memcpy(block.data(), storedBytes.data(), info.uncompressedSize);
            else if (LZ4_decompress_safe(storedBytes.data(), block.data(), static_cast<int>(info.compressedSize),
                                         static_cast<int>(block.size())) != static_cast<int>(info.uncompressedSize)) {
                state.SkipWithError("decode failed");
                return;
            }
            for (uint32_t at = 0; at < info.uncompressedSize; at += kPieceSize) {
                const size_t size = std::min<size_t>(kPieceSize, info.uncompressedSize - at);
                std::memcpy(piece.data(), block.data() + at, size);
                benchmark::DoNotOptimize(piece.data());
                delivered += size;
            }
        }
    }
    CheckPass(state, delivered, piece);
    SetBytes(state);
}

void StoredEngine(benchmark::State& state)
{
    EngineRead(state, GetFixture().stored);
}

void StoredPlain(benchmark::State& state)
{
    Packed& packed = GetFixture().stored;
    std::vector<uint8_t> piece(kPieceSize);
    uint64_t delivered = 0;
    for (auto _ : state) {
        delivered = 0;
        for (uint64_t position = 0; position < kArchiveSize; position += kPieceSize) {
            if (pread(packed.descriptor, piece.data(), kPieceSize,
                      static_cast<off_t>(packed.dataPosition + position)) != static_cast<ssize_t>(kPieceSize)) {
                state.SkipWithError("pread failed");
                return;
            }
            benchmark::DoNotOptimize(piece.data());
            delivered += kPieceSize;
        }
    }
    CheckPass(state, delivered, piece);
    SetBytes(state);
}

void LZMAEngine(benchmark::State& state)
{
    EngineRead(state, GetFixture().lzma);
}

// liblzma's raw LZMA1 decoder: 128 KiB of stored bytes in, 128 KiB windows out, each emptied in 64 KB pieces.
void LZMAPlain(benchmark::State& state)
{
    Packed& packed = GetFixture().lzma;
    const ArchiveBlock info = packed.blocks.at(0);
    std::vector<uint8_t> input(kBlockSize);
    std::vector<uint8_t> window(kBlockSize);
    std::vector<uint8_t> piece(kPieceSize);
    uint64_t delivered = 0;
    for (auto _ : state) {
        delivered = 0;
        uint8_t properties[5];
        if (pread(packed.descriptor, properties, 5, static_cast<off_t>(packed.dataPosition)) != 5)
            return state.SkipWithError("pread failed");
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream stream = LZMA_STREAM_INIT;
        const bool started = lzma_properties_decode(&filters[0], nullptr, properties, 5) == LZMA_OK &&
                             lzma_raw_decoder(&stream, filters) == LZMA_OK;
        free(filters[0].options);
        if (!started)
            return state.SkipWithError("decoder failed");
        uint64_t read = 5;
        uint64_t produced = 0;
        while (produced < info.uncompressedSize) {
            stream.next_out = window.data();
            stream.avail_out = std::min<uint64_t>(kBlockSize, info.uncompressedSize - produced);
            const size_t room = stream.avail_out;
            while (stream.avail_out > 0) {
                if (stream.avail_in == 0) {
                    const size_t want = std::min<uint64_t>(kBlockSize, info.compressedSize - read);
                    const ssize_t got =
                        pread(packed.descriptor, input.data(), want, static_cast<off_t>(packed.dataPosition + read));
                    read += static_cast<uint64_t>(got);
                    stream.next_in = input.data();
                    stream.avail_in = static_cast<size_t>(got);
                }
                const lzma_ret result = lzma_code(&stream, LZMA_RUN);
                if (result != LZMA_OK && result != LZMA_STREAM_END)
                    break;
            }
            const size_t made = room - stream.avail_out;
            for (size_t at = 0; at < made; at += kPieceSize) {
                const size_t size = std::min(kPieceSize, made - at);
                std::memcpy(piece.data(), window.data() + at, size);
                benchmark::DoNotOptimize(piece.data());
                delivered += size;
            }
            produced += made;
            if (made == 0)
                break;
        }
        lzma_end(&stream);
    }
    CheckPass(state, delivered, piece);
    SetBytes(state);
}
} // namespace

BENCHMARK(LZ4Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LZ4Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StoredEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StoredPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LZMAEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LZMAPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    RecordMainThread();
    GetFixture();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nLZ4 blocks: reader / pread + LZ4_decompress_safe + copy = %.2f (target at most 1.3)\n",
                    reporter.Ratio("LZ4Engine/real_time", "LZ4Plain/real_time"));
        std::printf("stored blocks: reader / pread = %.2f (target at most 1.2)\n",
                    reporter.Ratio("StoredEngine/real_time", "StoredPlain/real_time"));
        std::printf("streamed LZMA block: reader / raw decoder in 128 KiB pieces = %.2f (target at most 1.2)\n",
                    reporter.Ratio("LZMAEngine/real_time", "LZMAPlain/real_time"));
    });
}
