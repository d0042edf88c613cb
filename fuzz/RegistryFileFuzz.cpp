// Registry files through the store's reader: every length and count comes from the file. A file that reads
// must write back to the same bytes.
#include "Platform/Registry/RegistryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegistryRecords records;
    EngineString reason;
    if (!ParseRegistryRecords(data, size, records, reason))
        return 0;
    const std::vector<uint8_t> written = SerializeRegistryRecords(records);
    if (written.size() != size || std::memcmp(written.data(), data, size) != 0)
        std::abort();
    return 0;
}
