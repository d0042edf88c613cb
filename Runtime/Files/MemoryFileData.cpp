#include "Runtime/Files/MemoryFileData.h"

#include <algorithm>
#include <cstring>
#include <limits>

void MemoryFileData::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const int label = m_Label;
    this->~MemoryFileData();
    FreeWithLabel(this, label);
}

namespace {
// The end of [position, position + size) cut to the largest position, so that sums never wrap.
uint64_t RangeEnd(uint64_t position, uint64_t size)
{
    return size > std::numeric_limits<uint64_t>::max() - position ? std::numeric_limits<uint64_t>::max()
                                                                  : position + size;
}

// Copies count bytes from offset on out of a run of equal chunks (a null chunk reads as zeros), stopping at the
// end of the run; the bytes copied.
template <typename Chunks>
uint64_t CopyFromChunks(const Chunks& chunks, uint64_t chunkSize, uint64_t offset, uint64_t count, uint8_t* out)
{
    uint64_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        const uint64_t index = at / chunkSize;
        if (index >= chunks.size())
            break;
        const uint64_t inChunk = at % chunkSize;
        const uint64_t piece = std::min(chunkSize - inChunk, count - done);
        if (chunks[index])
            std::memcpy(out + done, chunks[index] + inChunk, piece);
        else
            std::memset(out + done, 0, piece);
        done += piece;
    }
    return done;
}
} // namespace

// ---- ChunkedMemoryFileData ----

ChunkedMemoryFileData::ChunkedMemoryFileData(int label, size_t chunkSize)
    : MemoryFileData(label), m_ChunkSize(chunkSize != 0 ? chunkSize : kDefaultChunkSize)
{
    m_Chunks.reserve(64);
}

ChunkedMemoryFileData::~ChunkedMemoryFileData()
{
    for (uint8_t* chunk : m_Chunks)
        FreeWithLabel(chunk, GetMemoryLabel());
    FreeWithLabel(m_LockedCopy, GetMemoryLabel());
}

uint64_t ChunkedMemoryFileData::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    MutexLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    const uint64_t end = std::min(RangeEnd(position, size), m_Size);
    return CopyFromChunks(m_Chunks, m_ChunkSize, position, end - position, static_cast<uint8_t*>(buffer));
}

uint64_t ChunkedMemoryFileData::WriteAt(uint64_t position, uint64_t size, const void* buffer)
{
    MutexLock lock(m_Mutex);
    if (size == 0 || size > std::numeric_limits<uint64_t>::max() - position)
        return 0;
    const uint64_t end = position + size;
    const uint64_t chunksNeeded = (end - 1) / m_ChunkSize + 1;
    if (chunksNeeded > m_Chunks.size())
        m_Chunks.resize(chunksNeeded, nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t cursor = position;
    while (cursor < end) {
        const uint64_t index = cursor / m_ChunkSize;
        const uint64_t inChunk = cursor % m_ChunkSize;
        const uint64_t piece = std::min<uint64_t>(m_ChunkSize - inChunk, end - cursor);
        if (!m_Chunks[index]) {
            m_Chunks[index] = static_cast<uint8_t*>(ORBEL_MALLOC(GetMemoryLabel(), m_ChunkSize));
            // Bytes never written read as zeros, also inside a chunk written in part.
            std::memset(m_Chunks[index], 0, m_ChunkSize);
        }
        std::memcpy(m_Chunks[index] + inChunk, in, piece);
        in += piece;
        cursor += piece;
    }
    m_Size = std::max(m_Size, end);
    return size;
}

void ChunkedMemoryFileData::SetSize(uint64_t size)
{
    MutexLock lock(m_Mutex);
    const uint64_t keep = size == 0 ? 0 : (size - 1) / m_ChunkSize + 1;
    if (keep < m_Chunks.size()) {
        for (size_t i = keep; i < m_Chunks.size(); ++i)
            FreeWithLabel(m_Chunks[i], GetMemoryLabel());
        m_Chunks.resize(keep);
    } else {
        m_Chunks.resize(keep, nullptr);
    }
    // Bytes cut off inside the last kept chunk must read as zeros when the store grows again.
    if (size < m_Size && size % m_ChunkSize != 0 && m_Chunks.back())
        std::memset(m_Chunks.back() + size % m_ChunkSize, 0, m_ChunkSize - size % m_ChunkSize);
    m_Size = size;
}

uint64_t ChunkedMemoryFileData::Size()
{
    MutexLock lock(m_Mutex);
    return m_Size;
}

bool ChunkedMemoryFileData::Lock(void** data)
{
    m_Mutex.Lock();
    *data = nullptr;
    if (m_Size == 0)
        return true;
    if (m_Size > m_ChunkSize || !m_Chunks[0]) {
        m_LockedCopy = ORBEL_MALLOC(GetMemoryLabel(), static_cast<size_t>(m_Size));
        ReadAt(0, m_Size, m_LockedCopy);
        *data = m_LockedCopy;
    } else {
        *data = m_Chunks[0];
    }
    return true;
}

void ChunkedMemoryFileData::Unlock(void*)
{
    FreeWithLabel(m_LockedCopy, GetMemoryLabel());
    m_LockedCopy = nullptr;
    m_Mutex.Unlock();
}

// ---- StreamingMemoryFileData ----

StreamingMemoryFileData::StreamingMemoryFileData(int label, size_t chunkSize)
    : MemoryFileData(label), m_ChunkSize(chunkSize != 0 ? chunkSize : kDefaultChunkSize)
{
}

StreamingMemoryFileData::~StreamingMemoryFileData()
{
    Finish();
    for (uint8_t* chunk : m_Active)
        FreeWithLabel(chunk, GetMemoryLabel());
    for (uint8_t* chunk : m_Free)
        FreeWithLabel(chunk, GetMemoryLabel());
}

bool StreamingMemoryFileData::MustWait() const
{
    return m_Bounded && !m_Finished && m_Buffered > kBoundedChunks * m_ChunkSize;
}

uint8_t* StreamingMemoryFileData::ChunkFor(uint64_t offsetFromBase)
{
    const uint64_t index = offsetFromBase / m_ChunkSize;
    while (m_Active.size() <= index) {
        uint8_t* chunk = nullptr;
        if (!m_Free.empty()) {
            chunk = m_Free.back();
            m_Free.pop_back();
        } else {
            chunk = static_cast<uint8_t*>(ORBEL_MALLOC(GetMemoryLabel(), m_ChunkSize));
        }
        m_Active.push_back(chunk);
    }
    return m_Active[index];
}

uint64_t StreamingMemoryFileData::WriteAt(uint64_t position, uint64_t size, const void* buffer)
{
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint64_t written = 0;
    while (written < size) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (MustWait()) {
            m_WriterWaiting = true;
            m_Room.notify_all();
            m_Room.wait(lock, [this] { return !MustWait(); });
            m_WriterWaiting = false;
        }
        const uint64_t cursor = position + written;
        if (cursor < m_Base || m_Finished)
            break;
        const uint64_t offset = cursor - m_Base;
        uint8_t* chunk = ChunkFor(offset);
        const uint64_t inChunk = offset % m_ChunkSize;
        const uint64_t piece = std::min<uint64_t>(m_ChunkSize - inChunk, size - written);
        // The consumer never touches bytes beyond the buffered end, so the copy may run without the lock; the
        // lock is kept here anyway: copies are short and the store is simpler to reason about.
        std::memcpy(chunk + inChunk, in + written, piece);
        written += piece;
        m_Buffered = std::max(m_Buffered, offset + piece);
    }
    return written;
}

uint64_t StreamingMemoryFileData::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (position < m_Base || position >= m_Base + m_Buffered)
        return 0;
    const uint64_t end = std::min(RangeEnd(position, size), m_Base + m_Buffered);
    return CopyFromChunks(m_Active, m_ChunkSize, position - m_Base, end - position, static_cast<uint8_t*>(buffer));
}

uint64_t StreamingMemoryFileData::PeekAt(uint64_t position, uint64_t size, const uint8_t** data)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    *data = nullptr;
    if (position < m_Base || position >= m_Base + m_Buffered)
        return 0;
    const uint64_t offset = position - m_Base;
    const uint64_t inChunk = offset % m_ChunkSize;
    const uint64_t end = std::min(RangeEnd(position, size), m_Base + m_Buffered);
    *data = m_Active[offset / m_ChunkSize] + inChunk;
    return std::min<uint64_t>(end - position, m_ChunkSize - inChunk);
}

uint64_t StreamingMemoryFileData::Size()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Base + m_Buffered;
}

void StreamingMemoryFileData::ReleaseBefore(uint64_t position)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    while (!m_Active.empty() && m_Base + m_ChunkSize <= position && m_Buffered >= m_ChunkSize) {
        m_Free.push_back(m_Active.front());
        m_Active.pop_front();
        m_Base += m_ChunkSize;
        m_Buffered -= m_ChunkSize;
    }
    m_Room.notify_all();
}

void StreamingMemoryFileData::SetBounded(bool bounded)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Bounded = bounded && !m_Finished;
    m_Room.notify_all();
}

bool StreamingMemoryFileData::IsWriterWaiting()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_WriterWaiting;
}

void StreamingMemoryFileData::Finish()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Finished = true;
    m_Room.notify_all();
}

// ---- BufferMemoryFileData ----

BufferMemoryFileData::BufferMemoryFileData(int label, void* buffer, uint64_t size, bool owned)
    : MemoryFileData(label), m_Owned(owned || buffer == nullptr)
{
    if (buffer) {
        m_Data = static_cast<uint8_t*>(buffer);
        m_Size = size;
        m_Capacity = size;
    } else if (size != 0) {
        m_Data = static_cast<uint8_t*>(ORBEL_MALLOC(label, static_cast<size_t>(size)));
        std::memset(m_Data, 0, static_cast<size_t>(size));
        m_Size = size;
        m_Capacity = size;
    }
}

BufferMemoryFileData::~BufferMemoryFileData()
{
    if (m_Owned)
        FreeWithLabel(m_Data, GetMemoryLabel());
}

bool BufferMemoryFileData::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    if (!m_Owned || capacity > std::numeric_limits<size_t>::max() / 2)
        return false;
    const uint64_t grown = std::max(capacity, m_Capacity * 2);
    void* block = ORBEL_REALLOC(GetMemoryLabel(), m_Data, static_cast<size_t>(grown));
    if (!block)
        return false;
    m_Data = static_cast<uint8_t*>(block);
    m_Capacity = grown;
    return true;
}

uint64_t BufferMemoryFileData::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    MutexLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    const uint64_t count = std::min(size, m_Size - position);
    std::memcpy(buffer, m_Data + position, static_cast<size_t>(count));
    return count;
}

uint64_t BufferMemoryFileData::WriteAt(uint64_t position, uint64_t size, const void* buffer)
{
    MutexLock lock(m_Mutex);
    if (size == 0 || size > std::numeric_limits<uint64_t>::max() - position)
        return 0;
    uint64_t end = position + size;
    if (!m_Owned)
        end = std::min(end, m_Capacity);
    else if (!Reserve(end))
        return 0;
    if (end <= position)
        return 0;
    // A gap left by a write past the end reads as zeros.
    if (position > m_Size)
        std::memset(m_Data + m_Size, 0, static_cast<size_t>(position - m_Size));
    std::memcpy(m_Data + position, buffer, static_cast<size_t>(end - position));
    m_Size = std::max(m_Size, end);
    return end - position;
}

void BufferMemoryFileData::SetSize(uint64_t size)
{
    MutexLock lock(m_Mutex);
    if (size > m_Capacity && !Reserve(size))
        return;
    if (size > m_Size)
        std::memset(m_Data + m_Size, 0, static_cast<size_t>(size - m_Size));
    m_Size = size;
}

uint64_t BufferMemoryFileData::Size()
{
    MutexLock lock(m_Mutex);
    return m_Size;
}

bool BufferMemoryFileData::Lock(void** data)
{
    m_Mutex.Lock();
    *data = m_Size != 0 ? m_Data : nullptr;
    return true;
}

void BufferMemoryFileData::Unlock(void*)
{
    m_Mutex.Unlock();
}
