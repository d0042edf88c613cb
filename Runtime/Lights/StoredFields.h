#pragma once

#include "Runtime/Serialize/ReferenceRemapTransfer.h"

#include <cstdint>
#include <type_traits>

// Stored forms the light components share. References are typed by name: the names stay the same whatever
// classes a program registers.
struct StoredTextureReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Texture>"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

// A culling mask as stored: a "BitField" of one word.
struct StoredCullingMask
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
    }
};

// Whether a transfer writes into the object: the reading modes, and a reference remap that writes back.
template <typename TransferFunction> bool TransferWritesInto(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        return transfer.IsWritingBack();
    else
        return false;
}
