// Reads arbitrary bytes as a stored shader variant collection in the byte order the first input byte chooses,
// then uses what was read as scripts and warm-up do and writes it again: counts and lengths beyond the data are
// refused, pass types outside the light modes never survive a read, and shaders that are not there are skipped.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/ShaderVariants/ShaderVariantCollection.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    InitializeFastPropertyNames();
    ShaderTag::Initialize();
    StartObjectModelOnce(&RegisterShaderClassCallbacks, &RegisterShaderVariantCollectionClassCallbacks);
    started = true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    FuzzInput input(data, size);
    const bool swapped = input.TakeFlag();
    auto* collection = static_cast<ShaderVariantCollection*>(
        ProduceObject(ShaderVariantCollection::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!collection)
        return 0;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(input.Rest(), input.Rest() + input.RestSize());
    const bool read =
        swapped ? ReadSwappedObjectFromBuffer(*collection, buffer) : ReadObjectFromBuffer(*collection, buffer);
    if (read) {
        int variants = 0;
        for (const ShaderVariantCollection::ShaderEntry& entry : collection->GetShaders())
            for (const VariantInfo& variant : entry.variants) {
                Check(variant.passType >= 0 && variant.passType < kVariantPassTypeCount);
                ++variants;
            }
        Check(variants == collection->GetVariantCount());
        // No device: warming only takes the flag.
        collection->WarmUp();
        Check(collection->IsWarmedUp());
        dynamic_array<uint8_t> written(kMemTempAlloc);
        Check(WriteObjectToBuffer(*collection, written));
        auto* again = static_cast<ShaderVariantCollection*>(
            ProduceObject(ShaderVariantCollection::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        Check(ReadObjectFromBuffer(*again, written));
        Check(again->GetVariantCount() == collection->GetVariantCount());
        DeleteObject(again);
    }
    DeleteObject(collection);
    return 0;
}
