// Opens a serialized file from raw bytes, as a data folder or bundle would hand it over, checks every external
// reference path as the asset file manager does, and reads every object whose class this player can produce
// (the stored-file classes such as PreloadData among them) into a live object.
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerSetup.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/SerializedFile/AssetFile.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Runtime/SerializedFile/PreloadData.h"
#include "fuzz/FuzzSupport.h"

namespace {
// Reading objects is what costs; a file naming more is read in part.
constexpr size_t kMaxObjectsRead = 256;

void StartEngineOnce()
{
    static bool started = false;
    if (started)
        return;
    PlayerFirstSetup();
    RegisterAllClassCallbacks();
    RegisterSerializedFileClassCallbacks();
    RegisterAllClasses();
    started = true;
}

void ReadEveryObject(AssetFile& file)
{
    AssetFile::PathIDArray pathIDs(kMemTempAlloc);
    file.GetAllObjectIDs(pathIDs);
    for (size_t index = 0; index < pathIDs.size() && index < kMaxObjectsRead; ++index) {
        int classID = 0;
        int label = 0;
        ScriptTypeReference script;
        if (!file.GetObjectInfo(pathIDs[index], classID, script, label))
            __builtin_trap();
        Object* object = ProduceObject(classID, 0, label, ObjectCreationMode::Default);
        if (!object)
            continue;
        const TypeTree* storedTree = nullptr;
        bool usedTypeTreeReader = false;
        file.ReadObject(pathIDs[index], 0, true, &storedTree, &usedTypeTreeReader, *object);
        if (usedTypeTreeReader && !storedTree)
            __builtin_trap();
        DeleteObject(object);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartEngineOnce();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    AssetFile* file = AssetFile::Create();
    if (file->Open(NewWithLabel<MemoryCacheReader>(kMemFile, bytes), nullptr, 0) == kAssetFileOpened) {
        // An opened file's objects lie inside the bytes it was given.
        for (const SerializedObjectEntry& entry : file->GetObjects())
            if (uint64_t(entry.byteStart) + entry.byteSize > size)
                __builtin_trap();
        for (const ExternalReference& external : file->GetExternals()) {
            EngineString path;
            if (ResolveExternalReferencePath(external.path, path) == DataPathError::kNone &&
                (path.empty() || path[0] == '/'))
                __builtin_trap();
        }
        ReadEveryObject(*file);
    }
    file->Release();
    return 0;
}
