#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Shaders/ShaderNameMap.h"

#include <vector>

class Shader;

// One stored entry of the shader map: a "pair" of the reference and the name ("string", padded to 4 bytes).
struct ShaderNameEntry
{
    PPtr<Shader> first;
    EngineString second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
        transfer.Align();
    }
};

// The shaders the game can find by name at run time (class ID 94, manager slot 4).
class ScriptMapper : public GlobalGameManager
{
public:
    static constexpr int kClassID = 94;
    // Options bit under which the map is left out unless the shaders are preloaded.
    static constexpr uint32_t kLeaveOutUnlessPreloaded = 0x2000000;

    ScriptMapper(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The manager in its context slot, or null.
    static ScriptMapper* Get();
    Shader* FindShader(const char* name) const;
    NameToObjectMap& GetShaders() { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }

    static void RegisterClass();

private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

template <typename TransferFunction> void ScriptMapper::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    if (!transfer.HasFlag(kLeaveOutUnlessPreloaded) || m_PreloadShaders) {
        std::vector<ShaderNameEntry, stl_allocator<ShaderNameEntry, kMemTempAlloc>> entries;
        for (const auto& [instanceID, name] : m_Shaders.GetObjectToName())
            entries.push_back({PPtr<Shader>(instanceID), EngineString(name.c_str())});
        // The stored form is the map's: a count, then the pairs in key order.
        transfer.Transfer(entries, "m_Shaders");
        if constexpr (TransferFunction::kIsReading || std::is_same_v<TransferFunction, ReferenceRemapTransfer>) {
            NameToObjectMap::ObjectToName& map = m_Shaders.GetObjectToName();
            map.clear();
            for (const ShaderNameEntry& entry : entries)
                map.emplace(entry.first.GetInstanceID(), std::string(entry.second.c_str()));
        }
    }
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
    if constexpr (TransferFunction::kIsReading)
        m_Shaders.RebuildNameIndex();
}
