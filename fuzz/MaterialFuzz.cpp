// Reads arbitrary bytes as a stored material in either byte order, wakes it and writes it again: counts and
// lengths beyond the data are refused, and whatever was read can be used.
#include "FuzzSupport.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstddef>
#include <cstdint>

namespace {
void Initialize()
{
    static bool initialized = false;
    if (initialized)
        return;
    InitializeFastPropertyNames();
    ShaderTag::Initialize();
    InitializeObjectRegistry();
    RegisterAllClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterAllClasses();
    Material::InitializeClass();
    initialized = true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Initialize();
    FuzzInput input(data, size);
    const bool swapped = input.TakeFlag();
    Object* object = ProduceObject(Material::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default);
    if (!object)
        return 0;
    Material& material = static_cast<Material&>(*object);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(input.Rest(), input.Rest() + input.RestSize());
    const bool read = swapped ? ReadSwappedObjectFromBuffer(material, buffer) : ReadObjectFromBuffer(material, buffer);
    if (read) {
        material.AwakeAfterLoad(2);
        material.ComputeCRC();
        material.GetTag("RenderType", false, "");
        dynamic_array<uint8_t> written(kMemTempAlloc);
        WriteObjectToBuffer(material, written);
    }
    DeleteObject(object);
    return 0;
}
