#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CloudEvent;
class CloudEventHandler;

// The file-flag bits of a stored file: excluded from content indexing.
constexpr uint32_t kCloudExcludedFromIndexing = 10;

using CloudEventList = std::vector<CloudEvent*, stl_allocator<CloudEvent*, kMemCloudService>>;

// One group of events and its folder "<block ID>.<8 hex digits>" under the archive folder, holding "e" (one line
// per event: "(<flags>)<text>" when the flags are not 0, else the text) and "s" (the session header). Changed only
// on the handler's job worker (or by a stop with no add job pending); the two timer flags are also set by the
// main thread's flush timer.
struct CloudEventBlock
{
    // Stored files above this size are not read back (their content would size the allocations).
    static constexpr uint64_t kMaxStoredFileBytes = 16u * 1024u * 1024u;

    EngineString folder;
    EngineString name;
    CloudEventHandler* owner = nullptr;
    EngineString sessionHeader;
    CloudEventList events;
    bool inUse = false;
    bool dirty = false;
    bool held = false;
    std::atomic<bool> timerArmed{false};
    std::atomic<bool> flushRequested{false};
    uint64_t blockId = 0;
    uint16_t slotIndex = 0;
    uint32_t creationTime = 0;
    uint16_t sequence = 0;

    CloudEventBlock() = default;
    ~CloudEventBlock() { Reset(); }
    CloudEventBlock(const CloudEventBlock&) = delete;
    CloudEventBlock& operator=(const CloudEventBlock&) = delete;

    // Creation time from the calendar clock, the next value of the process-wide 16-bit sequence (wrapping), and
    // block ID = time x 100000 + sequence.
    void AssignId();
    // Writes "e" and "s" into archive folder/name (named first when unnamed), replacing what was there; false
    // when the folder cannot be made or neither file was written. Quiet: no message.
    bool Save();
    // Reads the stored folder of that name through the buffer, piece by piece; true when "e" or "s" was read.
    bool Load(std::string_view folderName, char* buffer, size_t bufferSize);
    // Empties the block (events released, flags and ID cleared); slot index, owner and folder stay.
    void Reset();

    EngineString FolderPath() const;

private:
    // "e" and "s" into the block's folder; created: the files are new and get their flags.
    bool WriteFiles(const EngineString& path, bool created);
};

// "%llu.%08x": the block ID and the low 32 bits of the first word of the session header's 128-bit hash, both
// seeds 0x12345678.
EngineString MakeCloudBlockName(uint64_t blockId, std::string_view sessionHeader);
// The "e" file's bytes for the events.
EngineString FormatCloudEventLines(const CloudEventList& events);

// Splits "e" bytes fed in pieces at each byte 10: a piece of a line waits for its end, text after the last byte
// 10 is never handed out, empty lines give no event. A line "(<decimal>...)<text>" gives those flags and the text
// after the first ")"; any other line is an event with flags 0 and the whole line.
class CloudEventLineReader
{
public:
    using EventSink = void (*)(void* context, std::string_view text, uint32_t flags);

    CloudEventLineReader(EventSink sink, void* context) : m_Sink(sink), m_Context(context) {}
    void Feed(const char* bytes, size_t size);

    static void ParseLine(std::string_view line, std::string_view& text, uint32_t& flags);

private:
    void EmitLine(std::string_view line);

    EventSink m_Sink;
    void* m_Context;
    EngineString m_Pending;
};
