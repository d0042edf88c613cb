// Reading objects of files made by the data writer through the binary path, against memcpy of the same bytes:
// one object holding a 4 MB byte array, and 10,000 small objects read into live objects.
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/SerializedFile/AssetFile.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr size_t kLargeBytes = 4 << 20;
constexpr int kSmallCount = 10000;

class BlobAsset : public Object
{
public:
    static constexpr int kClassID = 320;
    BlobAsset(int label, ObjectCreationMode mode) : Object(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Align();
    }
    dynamic_array<uint8_t> m_Bytes;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(BlobAsset)

class SmallAsset : public Object
{
public:
    static constexpr int kClassID = 321;
    SmallAsset(int label, ObjectCreationMode mode) : Object(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Layer, "m_Layer");
    }
    int32_t m_Count = 0;
    float m_Weight = 0;
    int32_t m_Layer = 0;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(SmallAsset)

void RegisterBenchClasses()
{
    RegisterClassCallbacks(
        BlobAsset::kClassID, [] { RegisterDerivedClass<BlobAsset, Object>("BlobAsset", false); }, nullptr, nullptr,
        nullptr);
    RegisterClassCallbacks(
        SmallAsset::kClassID, [] { RegisterDerivedClass<SmallAsset, Object>("SmallAsset", false); }, nullptr, nullptr,
        nullptr);
}

// The written file; its objects are deleted once written. The object model must be running.
std::vector<uint8_t> WriteObjects(const std::vector<Object*>& objects)
{
    SerializedFileOptions options;
    options.typeTrees = false;
    SerializedFileWriter writer(options);
    for (size_t index = 0; index < objects.size(); ++index)
        writer.AddObject(*objects[index], int64_t(index) + 1);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writer.Write(bytes, error))
        std::fprintf(stderr, "the benchmark file was not written: %s\n", error.c_str());
    for (Object* object : objects)
        DeleteObject(object);
    return bytes;
}

std::vector<uint8_t> LargeFile()
{
    BlobAsset* blob =
        static_cast<BlobAsset*>(ProduceObject(BlobAsset::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    blob->m_Bytes.resize_initialized(kLargeBytes, 0x5A);
    return WriteObjects({blob});
}

std::vector<uint8_t> SmallFile()
{
    std::vector<Object*> objects;
    for (int index = 0; index < kSmallCount; ++index) {
        SmallAsset* small = static_cast<SmallAsset*>(
            ProduceObject(SmallAsset::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        small->m_Count = index;
        small->m_Weight = 0.5f;
        small->m_Layer = -index;
        objects.push_back(small);
    }
    return WriteObjects(objects);
}

bool AllBlobBytes(const uint8_t* bytes, size_t size)
{
    return size == kLargeBytes && std::all_of(bytes, bytes + size, [](uint8_t byte) { return byte == 0x5A; });
}

// The small objects' stored fields in their order: count i, weight 0.5, layer -i.
bool SmallFieldsOf(int index, int32_t count, float weight, int32_t layer)
{
    return count == index && weight == 0.5f && layer == -index;
}

// An opened file over bytes that live as long as it does.
class OpenedFile
{
public:
    explicit OpenedFile(const std::vector<uint8_t>& bytes)
    {
        m_Bytes.assign(bytes.data(), bytes.data() + bytes.size());
        m_File = AssetFile::Create();
        if (m_File->Open(NewWithLabel<MemoryCacheReader>(kMemFile, m_Bytes), nullptr, 0) != kAssetFileOpened)
            std::fprintf(stderr, "the benchmark file did not open\n");
    }
    ~OpenedFile() { m_File->Release(); }
    AssetFile& File() { return *m_File; }
    const dynamic_array<uint8_t>& Bytes() const { return m_Bytes; }

private:
    dynamic_array<uint8_t> m_Bytes;
    AssetFile* m_File;
};

void BM_LargeObjectRead(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterBenchClasses);
    OpenedFile file(LargeFile());
    Object* object = ProduceObject(BlobAsset::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default);
    for (auto _ : state) {
        file.File().ReadObject(1, 0, true, nullptr, nullptr, *object);
        benchmark::DoNotOptimize(static_cast<BlobAsset*>(object)->m_Bytes.data());
    }
    const dynamic_array<uint8_t>& read = static_cast<BlobAsset*>(object)->m_Bytes;
    CheckWork(state, AllBlobBytes(read.data(), read.size()), "the object holds the stored bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}
BENCHMARK(BM_LargeObjectRead)->Name("Large/Read")->UseRealTime();

void BM_LargeObjectMemcpy(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterBenchClasses);
    const std::vector<uint8_t> bytes = LargeFile();
    std::vector<uint8_t> destination(kLargeBytes);
    const uint8_t* source = bytes.data() + bytes.size() - kLargeBytes;
    for (auto _ : state) {
        std::memcpy(destination.data(), source, kLargeBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    CheckWork(state, AllBlobBytes(destination.data(), destination.size()), "the copy holds the stored bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}
BENCHMARK(BM_LargeObjectMemcpy)->Name("Large/Memcpy")->UseRealTime();

void BM_SmallObjectsRead(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterBenchClasses);
    OpenedFile file(SmallFile());
    std::vector<Object*> objects;
    for (int index = 0; index < kSmallCount; ++index)
        objects.push_back(ProduceObject(SmallAsset::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    for (auto _ : state) {
        for (int index = 0; index < kSmallCount; ++index)
            file.File().ReadObject(index + 1, 0, true, nullptr, nullptr, *objects[index]);
        benchmark::ClobberMemory();
    }
    bool read = true;
    for (int index = 0; index < kSmallCount; ++index) {
        const SmallAsset& small = *static_cast<SmallAsset*>(objects[index]);
        read = read && SmallFieldsOf(index, small.m_Count, small.m_Weight, small.m_Layer);
    }
    CheckWork(state, read, "every object holds its stored fields");
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallCount);
}
BENCHMARK(BM_SmallObjectsRead)->Name("Small/Read")->UseRealTime();

void BM_SmallObjectsMemcpy(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterBenchClasses);
    const std::vector<uint8_t> bytes = SmallFile();
    const size_t objectBytes = size_t(kSmallCount) * 12;
    std::vector<uint8_t> destination(objectBytes);
    const uint8_t* source = bytes.data() + bytes.size() - objectBytes;
    for (auto _ : state) {
        std::memcpy(destination.data(), source, objectBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    bool copied = true;
    for (int index = 0; index < kSmallCount; ++index) {
        int32_t count = 0, layer = 0;
        float weight = 0;
        std::memcpy(&count, destination.data() + size_t(index) * 12, 4);
        std::memcpy(&weight, destination.data() + size_t(index) * 12 + 4, 4);
        std::memcpy(&layer, destination.data() + size_t(index) * 12 + 8, 4);
        copied = copied && SmallFieldsOf(index, count, weight, layer);
    }
    CheckWork(state, copied, "the copy holds every object's stored fields");
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallCount);
}
BENCHMARK(BM_SmallObjectsMemcpy)->Name("Small/Memcpy")->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nlarge object: read bandwidth / memcpy bandwidth = %.2f (target at least 0.25)\n",
                    reporter.Ratio("Large/Memcpy/real_time", "Large/Read/real_time"));
        const double smallTime = reporter.TimeOf("Small/Read/real_time");
        if (smallTime > 0)
            std::printf("small objects: %.2f million read per second (target at least 2)\n",
                        kSmallCount / (smallTime * 1e-9) / 1e6);
        std::printf("small objects: read time / memcpy time = %.1f\n",
                    reporter.Ratio("Small/Read/real_time", "Small/Memcpy/real_time"));
    });
}
