#include "Runtime/Archives/ArchiveConversionWorker.h"

#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>

namespace {
// A raw copy writes a whole stream chunk per call: half a chunk doubled the system calls, and copying a container
// cost a third more than writing the same bytes.
constexpr uint64_t kRawCopySize = StreamingMemoryFileData::kDefaultChunkSize;
// No signature is read before more bytes than this are there.
constexpr uint64_t kMinHeaderBytes = 12;
// A current header is complete within this many bytes: a signature, the version, two strings and four fields.
constexpr uint64_t kMaxCurrentHeaderBytes = 16 + 4 + 2 * (kMaxFilePathLength + 1) + 20 + 1;

enum StepResult
{
    kStepDone = 0,
    kStepNeedsMore = 1,
    kStepFailed = -1,
};

// What the header says before the reader can open the container.
struct SourceHeader
{
    uint64_t needed = 0;   // bytes that must be there before the reader opens it
    uint64_t declared = 0; // the whole container's size
    uint64_t headerSize = 0;
};

// "OrbelWeb" and "OrbelRaw": the data position, the stored stream's end and the total size (version 2 on).
bool ReadLegacyHeader(ArchiveFieldReader& reader, ArchiveKind kind, SourceHeader& out)
{
    uint32_t version = 0;
    EngineString text;
    uint32_t firstCount = 0;
    uint32_t dataPosition = 0;
    uint32_t secondCount = 0;
    uint32_t stepCount = 0;
    if (!reader.U32(version) || !reader.String(text, kMaxFilePathLength) || !reader.String(text, kMaxFilePathLength))
        return false;
    if (version >= 4 && !reader.Skip(16 + 4))
        return false;
    if (!reader.U32(firstCount) || !reader.U32(dataPosition) || !reader.U32(secondCount) || !reader.Count(stepCount, 8))
        return false;
    uint32_t storedEnd = 0;
    uint32_t streamEnd = 0;
    for (uint32_t i = 0; i < stepCount; ++i) {
        if (!reader.U32(storedEnd) || !reader.U32(streamEnd))
            return false;
    }
    uint32_t totalSize = 0;
    if (version >= 2 && !reader.U32(totalSize))
        return false;
    out.headerSize = reader.Position();
    out.declared = std::max<uint64_t>(totalSize, static_cast<uint64_t>(dataPosition) + storedEnd);
    // A stored legacy stream's directory is read when the reader opens: it waits for the whole stream.
    out.needed = kind == kArchiveOrbelRaw ? out.declared : dataPosition;
    return true;
}

// 0 with the sizes, 1 while the header may still be incomplete, -1 when it is none this worker converts.
int ReadSourceHeader(FileAccessor& file, uint64_t available, SourceHeader& out)
{
    ArchiveFieldReader reader(file, 0, available);
    EngineString signature;
    ArchiveKind kind = ReadArchiveSignature(reader, signature);
    if (kind == kArchiveNotAContainer)
        return reader.Position() < available || available > 16 ? kStepFailed : kStepNeedsMore;
    if (kind == kArchiveOrbelWeb) {
        const uint64_t versionPosition = reader.Position();
        uint32_t version = 0;
        if (!reader.U32(version))
            return kStepNeedsMore;
        reader.SeekTo(versionPosition);
        if (version == static_cast<uint32_t>(kArchiveFormatVersion))
            kind = kArchiveOrbelFS;
    }
    if (kind == kArchiveOrbelFS) {
        ArchiveHeader header;
        header.signature = signature;
        if (!ReadArchiveHeaderFields(reader, header))
            return available < kMaxCurrentHeaderBytes ? kStepNeedsMore : kStepFailed;
        out.headerSize = ArchiveHeaderSize(header);
        out.needed = ArchiveBlockInfoEnd(header);
        out.declared = header.totalSize;
        return out.needed != 0 ? kStepDone : kStepFailed;
    }
    // The container with its directory in a header record of its own is read from files only.
    if (kind == kArchiveOrbelArchive)
        return kStepFailed;
    if (ReadLegacyHeader(reader, kind, out))
        return kStepDone;
    return available < kMaxCurrentHeaderBytes + kMaxArchiveBlockInfoSize ? kStepNeedsMore : kStepFailed;
}
} // namespace

// The download stream as the archive reader sees it: as large as the header says, its bytes there as they come.
class ConversionSourceFile final : public OpenFile
{
public:
    ConversionSourceFile(MemoryFileData* stream, uint64_t declaredSize)
        : m_File(kMemFile, stream, kFileOpenRead), m_DeclaredSize(declaredSize)
    {
    }

    bool IsOpen() const override { return m_File.IsOpen(); }
    bool Close() override { return true; } // the worker's store stays until the worker goes
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        return m_File.Read(size, buffer, bytesRead);
    }
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        return m_File.ReadAt(position, size, buffer, bytesRead);
    }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t offset, FileSeekOrigin origin) override { return m_File.Seek(offset, origin); }
    uint64_t Position() const override { return m_File.Position(); }
    bool SetSize(uint64_t) override { return false; }
    uint64_t Size() const override { return std::max(m_DeclaredSize, m_File.Size()); }

private:
    MemoryFile m_File;
    uint64_t m_DeclaredSize;
};

ArchiveConversionWorker::ArchiveConversionWorker(ArchiveConversionListener* listener, bool threaded)
    : m_Listener(listener), m_BlockStarts(kMemFile), m_StoredStarts(kMemFile), m_CopyBuffer(kMemFile),
      m_Threaded(threaded)
{
    m_Stream = CreateMemoryFileData<StreamingMemoryFileData>(kMemFile, StreamingMemoryFileData::kDefaultChunkSize);
    m_StreamReader = NewWithLabel<MemoryFile>(kMemFile, kMemFile, m_Stream, kFileOpenRead);
    // The header is read through a file of its own: closing that one leaves the stream open.
    CreateStreamFileEntry(m_StreamEntry, kMemFile, NewWithLabel<ConversionSourceFile>(kMemFile, m_Stream, 0), true);
    m_Thread.SetName("ArchiveConvert");
}

ArchiveConversionWorker::~ArchiveConversionWorker()
{
    m_InputComplete.store(true, std::memory_order_release);
    m_Stream->Finish();
    {
        std::unique_lock<std::mutex> lock(m_WritersLock);
        m_WritersDone.wait(lock, [this] { return m_Writers == 0; });
    }
    m_WakeUp.Signal();
    m_Thread.WaitForExit(true);
    m_RawOutput.Close();
    if (m_Writer)
        DeleteWithLabel(m_Writer, kMemFile);
    if (m_Reader)
        m_Reader->Release();
    m_StreamEntry = FileEntry();
    DeleteWithLabel(m_StreamReader, kMemFile);
    m_Stream->Release();
}

void ArchiveConversionWorker::SetThreadPriority(ThreadPriority priority)
{
    m_Thread.SetPriority(priority);
}

void ArchiveConversionWorker::HoldForTesting(bool hold)
{
    m_Held.store(hold, std::memory_order_release);
    if (!hold)
        m_WakeUp.Signal();
}

bool ArchiveConversionWorker::IsFeederWaiting() const
{
    return m_Stream->IsWriterWaiting();
}

int ArchiveConversionWorker::Write(const void* data, uint32_t size)
{
    {
        std::lock_guard<std::mutex> lock(m_WritersLock);
        ++m_Writers;
    }
    struct Leave
    {
        ArchiveConversionWorker& worker;
        ~Leave()
        {
            std::lock_guard<std::mutex> lock(worker.m_WritersLock);
            if (--worker.m_Writers == 0)
                worker.m_WritersDone.notify_all();
        }
    } leave{*this};

    // A failed or finished conversion takes no more bytes: nothing would release them, and a feeder on another
    // thread's window would wait for good.
    if (m_Failed.load(std::memory_order_acquire) || m_InputComplete.load(std::memory_order_acquire))
        return kStepFailed;
    const uint64_t received = m_Received.load(std::memory_order_relaxed);
    if (m_Stream->WriteAt(received, size, data) < size)
        return kStepFailed;
    m_Received.store(received + size, std::memory_order_release);
    if (!m_Threaded) {
        const int result = Step();
        if (result < 0)
            StopFeeding();
        return result;
    }
    if (m_Failed.load(std::memory_order_acquire))
        return kStepFailed;
    if (!m_ThreadStarted) {
        m_ThreadStarted = true;
        m_Thread.Run(&ArchiveConversionWorker::ThreadRoutine, this);
    }
    if (!m_InputComplete.load(std::memory_order_acquire))
        m_WakeUp.Signal();
    return kStepDone;
}

void ArchiveConversionWorker::StopFeeding()
{
    m_Failed.store(true, std::memory_order_release);
    m_Stream->ReleaseBefore(m_Stream->Size());
    m_Stream->Finish();
}

void* ArchiveConversionWorker::ThreadRoutine(void* data)
{
    ArchiveConversionWorker& worker = *static_cast<ArchiveConversionWorker*>(data);
    while (!worker.m_Thread.IsQuitSignaled()) {
        if (worker.Step() < 0) {
            worker.StopFeeding();
            break;
        }
        // Done for now or short of bytes: nothing to do until the feeder signals; Finish takes the last step.
        if (worker.m_InputComplete.load(std::memory_order_acquire))
            break;
        worker.m_WakeUp.WaitForSignal();
    }
    return nullptr;
}

int ArchiveConversionWorker::Step()
{
    if (!m_HeaderRead) {
        const uint64_t received = m_Received.load(std::memory_order_acquire);
        if (m_Needed == 0) {
            if (received <= kMinHeaderBytes)
                return kStepNeedsMore;
            const int result = ReadHeader();
            if (result != kStepDone)
                return result;
        }
        if (m_Needed > received)
            return kStepNeedsMore;
        if (OpenReader() != kStepDone)
            return kStepFailed;
        if (!m_Listener->OnHeaderRead(*this, *m_Reader))
            return kStepFailed;
    }
    if (!m_DirectoryReported && m_Reader->IsDirectoryReady()) {
        m_DirectoryReported = true;
        if (!m_Listener->OnDirectoryRead(*this, *m_Reader))
            return kStepFailed;
    }
    if (m_Held.load(std::memory_order_acquire))
        return kStepNeedsMore;
    if (m_RawOpen)
        return CopyRaw();
    if (m_Writer)
        return Reblock();
    return kStepFailed;
}

int ArchiveConversionWorker::ReadHeader()
{
    const uint64_t received = m_Received.load(std::memory_order_acquire);
    FileAccessor file;
    if (!file.Open(m_StreamEntry, kFileOpenRead))
        return kStepFailed;
    SourceHeader header;
    const int result = ReadSourceHeader(file, received, header);
    if (result != kStepDone)
        return result;
    // Nothing can be read before the header and its record are in: a header asking for more than the reader
    // would ever take is refused rather than buffered without end.
    if (header.needed > header.headerSize + kMaxArchiveBlockInfoSize)
        return kStepFailed;
    m_Needed = header.needed;
    m_Declared = header.declared;
    return kStepDone;
}

int ArchiveConversionWorker::OpenReader()
{
    const uint64_t received = m_Received.load(std::memory_order_acquire);
    m_Source = NewWithLabel<ConversionSourceFile>(kMemFile, m_Stream, std::max(m_Declared, received));
    FileEntry entry;
    CreateStreamFileEntry(entry, kMemFile, m_Source, true);
    m_Reader = ArchiveStorageReader::Create();
    // Every byte the header asked for is there: a reader that still refuses has met a damaged container.
    if (m_Reader->Open(entry, 0) != 0) {
        m_Reader->Release();
        m_Reader = nullptr;
        m_Source = nullptr;
        return kStepFailed;
    }
    const ArchiveBlockList& blocks = m_Reader->GetBlocks();
    m_BlockStarts.resize_uninitialized(blocks.size() + 1);
    m_StoredStarts.resize_uninitialized(blocks.size() + 1);
    m_BlockStarts[0] = 0;
    m_StoredStarts[0] = 0;
    uint64_t largestWhole = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        m_BlockStarts[i + 1] = m_BlockStarts[i] + blocks[i].uncompressedSize;
        m_StoredStarts[i + 1] = m_StoredStarts[i] + blocks[i].compressedSize;
        if (!blocks[i].IsStreamed() && blocks[i].CompressionKind() != kCompressionNone)
            largestWhole = std::max<uint64_t>(largestWhole, blocks[i].compressedSize);
    }
    m_Converted.store(0, std::memory_order_relaxed);
    m_End.store(m_Reader->GetUncompressedSize(), std::memory_order_relaxed);
    m_HeaderRead = true;
    // Only a feeder on another thread is held back, and only while a block read whole fits the window it may
    // run ahead: a larger block could never be all there at once.
    constexpr uint64_t kChunk = StreamingMemoryFileData::kDefaultChunkSize;
    if (m_Threaded && largestWhole <= (StreamingMemoryFileData::kBoundedChunks - 1) * kChunk)
        m_Stream->SetBounded(true);
    return kStepDone;
}

bool ArchiveConversionWorker::OpenOutput(const char* path, uint32_t kind, uint32_t blockSize)
{
    if (m_RawOpen || m_Writer || !m_Reader || blockSize == 0)
        return false;
    const ArchiveHeader& header = m_Reader->GetHeader();
    bool recompress = header.totalSize == 0;
    for (const ArchiveBlock& block : m_Reader->GetBlocks()) {
        const uint32_t blockKind = block.CompressionKind();
        if ((block.IsStreamed() && blockKind != kCompressionNone) || (kind != kCompressionLZ4 && blockKind != kind) ||
            (kind == kCompressionLZ4 && blockKind != kCompressionNone && blockKind != kCompressionLZ4 &&
             blockKind != kCompressionLZ4HC))
            recompress = true;
    }
    if (recompress) {
        ArchiveWriter* writer = NewWithLabel<ArchiveWriter>(kMemFile);
        const bool opened =
            writer->Open(path) && (kind != kCompressionNone ? writer->BeginBlock(false, kind, 1, blockSize)
                                                            : writer->BeginBlock(true, kind, 1, UINT32_MAX));
        if (!opened) {
            DeleteWithLabel(writer, kMemFile);
            return false;
        }
        m_Writer = writer;
        m_BlockSize = blockSize;
        m_CopyBuffer.resize_uninitialized(blockSize);
        return true;
    }
    if (!m_RawOutput.Open(path, kFileOpenWrite)) {
        m_RawOutput.Close();
        ORBEL_ERROR(FormatString("Unable to open archive file for writing: '%s'", path).c_str());
        return false;
    }
    m_RawOpen = true;
    m_Converted.store(0, std::memory_order_relaxed);
    m_End.store(header.totalSize, std::memory_order_relaxed);
    return true;
}

int ArchiveConversionWorker::CopyRaw()
{
    const uint64_t end = m_End.load(std::memory_order_relaxed);
    uint64_t converted = m_Converted.load(std::memory_order_relaxed);
    while (converted < end) {
        // Written straight from the stream's chunk, not copied through a buffer first.
        const uint64_t want = std::min<uint64_t>(end - converted, kRawCopySize);
        const uint8_t* data = nullptr;
        const uint64_t got = m_Stream->PeekAt(converted, want, &data);
        if (got == 0)
            return kStepNeedsMore;
        if (!m_RawOutput.WriteAll(got, data))
            return kStepFailed;
        converted += got;
        m_Converted.store(converted, std::memory_order_relaxed);
        m_Stream->ReleaseBefore(converted);
    }
    return kStepDone;
}

uint64_t ArchiveConversionWorker::ReadableEnd(uint64_t position, uint64_t want) const
{
    const uint64_t target = position + want;
    const uint64_t received = m_Received.load(std::memory_order_acquire);
    const uint64_t dataPosition = m_Reader->GetDataPosition();
    const uint64_t stored = received > dataPosition ? received - dataPosition : 0;
    const ArchiveBlockList& blocks = m_Reader->GetBlocks();
    const uint64_t* first = m_BlockStarts.data();
    size_t block = static_cast<size_t>(std::upper_bound(first, first + m_BlockStarts.size(), position) - first) - 1;
    // A streamed block takes what is there; a stored one its bytes that came; any other only once it is whole.
    for (; block < blocks.size() && m_BlockStarts[block] < target; ++block) {
        if (blocks[block].IsStreamed())
            return target;
        if (m_StoredStarts[block + 1] <= stored)
            continue;
        if (blocks[block].CompressionKind() != kCompressionNone)
            return std::max(position, m_BlockStarts[block]);
        const uint64_t arrived = stored > m_StoredStarts[block] ? stored - m_StoredStarts[block] : 0;
        return std::max(position, std::min(target, m_BlockStarts[block] + arrived));
    }
    return target;
}

int ArchiveConversionWorker::Reblock()
{
    const uint64_t end = m_End.load(std::memory_order_relaxed);
    uint64_t converted = m_Converted.load(std::memory_order_relaxed);
    while (converted < end) {
        const uint64_t readable = ReadableEnd(converted, std::min<uint64_t>(end - converted, m_BlockSize));
        if (readable <= converted)
            return kStepNeedsMore;
        uint64_t got = 0;
        if (!m_Reader->Read(converted, readable - converted, m_CopyBuffer.data(), &got))
            return kStepFailed;
        if (got == 0)
            return kStepNeedsMore;
        if (!m_Writer->AddData(m_CopyBuffer.data(), static_cast<uint32_t>(got)))
            return kStepFailed;
        converted += got;
        m_Converted.store(converted, std::memory_order_relaxed);
        m_Stream->ReleaseBefore(m_Source->Position());
    }
    return kStepDone;
}

bool ArchiveConversionWorker::Finish(uint32_t* crc)
{
    if (crc)
        *crc = 0;
    m_InputComplete.store(true, std::memory_order_release);
    m_WakeUp.Signal();
    m_Thread.WaitForExit(true);
    if (m_Finished || m_Failed.load(std::memory_order_acquire))
        return false;
    m_Finished = true;
    const int result = Step();
    if (result < 0)
        StopFeeding();
    if (result != kStepDone)
        return false;
    if (m_RawOpen) {
        m_RawOpen = false;
        if (!m_RawOutput.Close()) {
            ORBEL_ERROR("Failed to close archive file after conversion");
            return false;
        }
        return true;
    }
    if (!m_Reader->IsDirectoryReady())
        return false;
    for (const ArchiveNode& node : m_Reader->GetNodes())
        m_Writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size); // a refused node is left out
    return m_Writer->Finish(crc);
}
