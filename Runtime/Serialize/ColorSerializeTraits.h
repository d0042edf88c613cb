#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamReaderMode.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <type_traits>

// True when the word just read came through a byte-swapping read, which must be undone for values whose bytes
// keep their stream order in both byte orders.
template <typename TransferFunction> bool ReadWordWasSwapped(TransferFunction& transfer)
{
    if constexpr (std::is_base_of_v<StreamReaderMode<TransferFunction, true>, TransferFunction>)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        return transfer.HasFlag(kSwapByteOrder) && transfer.DidReadLastField();
    else
        return false;
}

// True when the writer reverses the words it writes (data of the other byte order).
template <typename TransferFunction> bool WrittenWordIsSwapped(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamWriter>)
        return transfer.HasFlag(kSwapByteOrder);
    else
        return false;
}

// "ColorRGBA" (version 2): one "unsigned int" field "rgba" holding the bytes r, g, b, a in stream order in
// either byte order, so a swapped read leaves the word as stored.
template <> struct SerializeTraits<PackedColor32>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr size_t kMinimumStoredSize = sizeof(uint32_t);
    template <typename TransferFunction> static void Transfer(PackedColor32& color, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = color.ToWord();
        if constexpr (!TransferFunction::kIsReading) {
            if (WrittenWordIsSwapped(transfer))
                SwapEndianBytes(rgba);
        }
        transfer.Transfer(rgba, "rgba");
        if constexpr (TransferFunction::kIsReading) {
            if (ReadWordWasSwapped(transfer))
                SwapEndianBytes(rgba);
            color = PackedColor32::FromWord(rgba);
        }
    }
};
