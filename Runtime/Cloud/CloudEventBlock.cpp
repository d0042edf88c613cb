#include "Runtime/Cloud/CloudEventBlock.h"

#include "Runtime/Cloud/CloudEvent.h"
#include "Runtime/Cloud/CloudServiceTypes.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Hash/SpookyHash.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <charconv>
#include <cstring>

namespace {
constexpr uint64_t kBlockNameSeed = 0x12345678;
constexpr uint64_t kBlockIdTimeFactor = 100000;

// Shared by every handler's worker: two blocks named in one second must never get the same sequence.
std::atomic<uint16_t> g_BlockSequence{0};

bool WriteStoredFile(const EngineString& path, const EngineString& bytes, bool created)
{
    // Replaced whole: a rewrite with fewer events must not leave the old file's tail to be sent again.
    if (!WriteBytesToFile(bytes.data(), bytes.size(), path))
        return false;
    if (created)
        SetFileFlags(path, kCloudExcludedFromIndexing, kCloudExcludedFromIndexing);
    return true;
}

void AppendLoadedEvent(void* context, std::string_view text, uint32_t flags)
{
    static_cast<CloudEventBlock*>(context)->events.push_back(CloudEvent::Create(text, flags));
}

bool ReadEventsFile(CloudEventBlock& block, const EngineString& path, char* buffer, size_t bufferSize)
{
    File file;
    if (!file.Open(path.c_str(), kFileOpenRead))
        return false;
    const uint64_t size = file.GetSize();
    bool read = size <= CloudEventBlock::kMaxStoredFileBytes;
    CloudEventLineReader reader(&AppendLoadedEvent, &block);
    for (uint64_t position = 0; read && position < size;) {
        const uint64_t piece = file.ReadAt(position, bufferSize, buffer);
        if (piece == 0)
            break;
        reader.Feed(buffer, static_cast<size_t>(piece));
        position += piece;
    }
    file.Close();
    return read;
}
} // namespace

EngineString MakeCloudBlockName(uint64_t blockId, std::string_view sessionHeader)
{
    uint64_t first = kBlockNameSeed;
    uint64_t second = kBlockNameSeed;
    SpookyHash128(sessionHeader.data(), sessionHeader.size(), &first, &second);
    return FormatString("%llu.%08x", static_cast<unsigned long long>(blockId), static_cast<uint32_t>(first));
}

EngineString FormatCloudEventLines(const CloudEventList& events)
{
    // Every save of a block writes all its events again: one allocation, no formatting calls.
    constexpr size_t kFlagsRoom = 12; // "(4294967295)"
    size_t size = 0;
    for (const CloudEvent* event : events)
        size += event->GetText().size() + 1 + (event->GetFlags() != 0 ? kFlagsRoom : 0);
    EngineString lines;
    lines.reserve(size);
    for (const CloudEvent* event : events) {
        if (event->GetFlags() != 0) {
            char flags[kFlagsRoom];
            flags[0] = '(';
            char* end = std::to_chars(flags + 1, flags + kFlagsRoom - 1, event->GetFlags()).ptr;
            *end++ = ')';
            lines.append(flags, static_cast<size_t>(end - flags));
        }
        lines += event->GetText();
        lines += '\n';
    }
    return lines;
}

void CloudEventBlock::AssignId()
{
    creationTime = static_cast<uint32_t>(GetCloudCalendarSeconds());
    sequence = g_BlockSequence.fetch_add(1, std::memory_order_relaxed);
    blockId = static_cast<uint64_t>(creationTime) * kBlockIdTimeFactor + sequence;
}

EngineString CloudEventBlock::FolderPath() const
{
    return folder + "/" + name;
}

bool CloudEventBlock::Save()
{
    const bool named = !name.empty();
    if (!named) {
        if (blockId == 0)
            AssignId();
        name = MakeCloudBlockName(blockId, sessionHeader);
    }
    const EngineString path = FolderPath();
    // A block saved before has its folder: a save per event then costs the two writes alone.
    if (named && WriteFiles(path, false))
        return true;
    // An archive folder that could not be made was reported when the handler was initialised.
    if (folder.empty() || !IsDirectoryCreated(folder) || !CreateDirectoryIfMissing(path))
        return false;
    return WriteFiles(path, true);
}

bool CloudEventBlock::WriteFiles(const EngineString& path, bool created)
{
    const bool eventsWritten = WriteStoredFile(path + "/e", FormatCloudEventLines(events), created);
    const bool headerWritten = WriteStoredFile(path + "/s", sessionHeader, created);
    if (eventsWritten || headerWritten)
        dirty = false;
    return eventsWritten || headerWritten;
}

bool CloudEventBlock::Load(std::string_view folderName, char* buffer, size_t bufferSize)
{
    name = EngineString(folderName);
    const EngineString path = FolderPath();
    const bool eventsRead = buffer && bufferSize > 0 && ReadEventsFile(*this, path + "/e", buffer, bufferSize);
    const EngineString headerPath = path + "/s";
    bool headerRead = false;
    if (GetFileLength(headerPath) <= kMaxStoredFileBytes) {
        EngineString header;
        headerRead = ReadTextFile(header, headerPath);
        if (headerRead)
            sessionHeader = header;
    }
    if (eventsRead || headerRead)
        dirty = false;
    return eventsRead || headerRead;
}

void CloudEventBlock::Reset()
{
    name.clear();
    sessionHeader.clear();
    for (CloudEvent* event : events)
        event->Release();
    events.clear();
    blockId = 0;
    creationTime = 0;
    sequence = 0;
    inUse = false;
    dirty = false;
    held = false;
    timerArmed.store(false, std::memory_order_relaxed);
    flushRequested.store(false, std::memory_order_relaxed);
}

void CloudEventLineReader::Feed(const char* bytes, size_t size)
{
    while (size > 0) {
        const void* found = std::memchr(bytes, '\n', size);
        if (!found) {
            m_Pending.append(bytes, size);
            return;
        }
        const size_t length = static_cast<size_t>(static_cast<const char*>(found) - bytes);
        if (m_Pending.empty()) {
            EmitLine(std::string_view(bytes, length));
        } else {
            m_Pending.append(bytes, length);
            EmitLine(m_Pending);
            m_Pending.clear();
        }
        bytes += length + 1;
        size -= length + 1;
    }
}

void CloudEventLineReader::EmitLine(std::string_view line)
{
    if (line.empty())
        return;
    std::string_view text;
    uint32_t flags = 0;
    ParseLine(line, text, flags);
    m_Sink(m_Context, text, flags);
}

void CloudEventLineReader::ParseLine(std::string_view line, std::string_view& text, uint32_t& flags)
{
    text = line;
    flags = 0;
    const size_t close = line.find(')');
    if (line.size() < 2 || line[0] != '(' || close == std::string_view::npos || line[1] < '0' || line[1] > '9')
        return;
    uint32_t value = 0;
    for (size_t index = 1; index < line.size() && line[index] >= '0' && line[index] <= '9'; ++index)
        value = value * 10u + static_cast<uint32_t>(line[index] - '0');
    flags = value;
    text = line.substr(close + 1);
}
