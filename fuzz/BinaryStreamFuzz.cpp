// A small value with a field of every common stored kind, read from fuzzed bytes by the binary reader and by
// its byte-swapping twin, as object data of a data file would be.
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "fuzz/FuzzSupport.h"

namespace {
struct Entry
{
    static const char* GetTypeString() { return "Entry"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight, "weight");
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(offset, "offset");
    }

    float weight = 0;
    bool enabled = false;
    Vector3f offset;
};

struct Sample
{
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(small, "small");
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(big, "big");
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(label, "label");
        transfer.Align();
        transfer.Transfer(values, "values");
        transfer.Transfer(bytes, "bytes");
        transfer.Align();
        transfer.Transfer(hash, "hash");
        transfer.Transfer(position, "position");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(entries, "entries");
    }

    uint16_t small = 0;
    bool flag = false;
    int64_t big = 0;
    double ratio = 0;
    EngineString label;
    dynamic_array<int32_t> values;
    dynamic_array<uint8_t> bytes;
    Hash128 hash;
    Vector3f position;
    Quaternionf rotation;
    dynamic_array<Entry> entries;
};

template <typename Reader> void ReadSample(const dynamic_array<uint8_t>& buffer)
{
    MemoryCacheReader cache(buffer);
    Reader reader(0, kMemDefault);
    reader.GetCache().InitRead(cache, 0, buffer.size());
    Sample sample;
    sample.Transfer(reader);
    reader.GetCache().End();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemDefault);
    buffer.assign(data, data + size);
    ReadSample<BinaryStreamReader>(buffer);
    ReadSample<SwappedBinaryStreamReader>(buffer);
    return 0;
}
