// Feeds arbitrary bytes to a stored event block as its "e" and "s" files (the first byte picks the read buffer's
// size, the second where "e" ends). Whatever is stored, no event holds a line break, the events never hold more
// bytes than "e" did, the header is "s" byte for byte, and the events written back read back the same.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Cloud/CloudEvent.h"
#include "Runtime/Cloud/CloudEventBlock.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const EngineString& Archive()
{
    static const EngineString archive = [] {
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile),
                         NewWithLabel<MemoryFileSystemHandler>(kMemFile, "mem:/"));
        char pattern[] = "/tmp/orbel-cloud-fuzz-XXXXXX";
        Check(mkdtemp(pattern) != nullptr);
        const EngineString folder(pattern);
        Check(CreateDirectoryIfMissing(folder + "/1.00000000"));
        return folder;
    }();
    return archive;
}

std::vector<std::pair<uint32_t, EngineString>> EventsOf(const CloudEventBlock& block)
{
    std::vector<std::pair<uint32_t, EngineString>> events;
    for (const CloudEvent* event : block.events)
        events.emplace_back(event->GetFlags(), event->GetText());
    return events;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t bufferSize = size_t{1} + (data[0] % 8 == 0 ? 2047 : data[0]);
    const size_t eventsSize = (size - 2) * data[1] / 255;
    const char* events = reinterpret_cast<const char*>(data + 2);
    const EngineString folder = Archive() + "/1.00000000";
    Check(WriteBytesToFile(events, eventsSize, folder + "/e"));
    Check(WriteBytesToFile(events + eventsSize, size - 2 - eventsSize, folder + "/s"));

    CloudEventBlock block;
    block.folder = Archive();
    std::vector<char> buffer(bufferSize);
    Check(block.Load("1.00000000", buffer.data(), buffer.size()));
    Check(block.sessionHeader == EngineString(events + eventsSize, size - 2 - eventsSize));
    size_t textBytes = 0;
    for (const CloudEvent* event : block.events) {
        Check(event->GetText().find('\n') == EngineString::npos);
        textBytes += event->GetText().size() + 1;
    }
    Check(textBytes <= eventsSize);

    // What was read, written again and read back, is the same, unless an event of flags 0 has a text that the
    // line form cannot tell from a flagged or an empty line (such events are written by no handler of its own).
    const auto first = EventsOf(block);
    bool plain = true;
    for (const auto& event : first) {
        std::string_view text;
        uint32_t flags = 0;
        CloudEventLineReader::ParseLine(event.second, text, flags);
        plain = plain && (event.first != 0 || (!event.second.empty() && flags == 0 && text == event.second));
    }
    block.name = "1.00000000";
    Check(block.Save());
    CloudEventBlock again;
    again.folder = Archive();
    Check(again.Load("1.00000000", buffer.data(), buffer.size()));
    Check(!plain || EventsOf(again) == first);
    Check(again.sessionHeader == block.sessionHeader);
    return 0;
}
