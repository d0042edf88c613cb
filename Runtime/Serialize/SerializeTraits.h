#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <cstdint>
#include <type_traits>
#include <vector>

inline const char* TypeNameText(const char* name)
{
    return name;
}
inline const char* TypeNameText(const EngineString& name)
{
    return name.c_str();
}

// How a value type takes part in a transfer: its stored type name and the calls it makes on the mode. A class
// type names itself (static GetTypeString) and transfers its fields in its own Transfer routine.
template <typename T> struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Values of 1, 2, 4 and 8 bytes; the type name is what a fixed-size node of that type records.
#define ORBEL_BASIC_SERIALIZE_TRAITS(Type, Name)                                                                       \
    template <> struct SerializeTraits<Type>                                                                           \
    {                                                                                                                  \
        static const char* GetTypeString() { return Name; }                                                            \
        static constexpr bool kMayHoldReferences = false;                                                              \
        template <typename TransferFunction> static void Transfer(Type& data, TransferFunction& transfer)              \
        {                                                                                                              \
            transfer.TransferBasicData(data);                                                                          \
        }                                                                                                              \
    };

ORBEL_BASIC_SERIALIZE_TRAITS(bool, "bool")
ORBEL_BASIC_SERIALIZE_TRAITS(char, "char")
ORBEL_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
ORBEL_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
ORBEL_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
ORBEL_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
ORBEL_BASIC_SERIALIZE_TRAITS(int32_t, "int")
ORBEL_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
ORBEL_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
ORBEL_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
ORBEL_BASIC_SERIALIZE_TRAITS(float, "float")
ORBEL_BASIC_SERIALIZE_TRAITS(double, "double")
#undef ORBEL_BASIC_SERIALIZE_TRAITS

// "string": an int32 byte length and the bytes in the binary modes; "Array" > "size", "data" in the tree.
template <> struct SerializeTraits<EngineString>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(EngineString& data, TransferFunction& transfer)
    {
        transfer.TransferString(data, kNoTransferMetaFlags);
    }
};

// A shared text is stored like any string; a read text is set with the label "String".
template <> struct SerializeTraits<RefCountedString>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(RefCountedString& data, TransferFunction& transfer)
    {
        EngineString text(data.c_str());
        if (transfer.TransferString(text, kNoTransferMetaFlags) && TransferFunction::kIsReading)
            data.Set(text.c_str(), kMemString);
    }
};

template <typename T> struct SerializeTraits<dynamic_array<T>>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool kMayHoldReferences = SerializeTraits<T>::kMayHoldReferences;
    template <typename TransferFunction> static void Transfer(dynamic_array<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags);
    }
};

// Elements that are not plain (texts, structures holding texts) are kept in a standard vector; stored alike.
template <typename T, typename Allocator> struct SerializeTraits<std::vector<T, Allocator>>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool kMayHoldReferences = SerializeTraits<T>::kMayHoldReferences;
    template <typename TransferFunction>
    static void Transfer(std::vector<T, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags);
    }
};

// Resizes an array a reader fills to the stored count (a new engine array takes the reader's label); false when
// it could not grow.
template <typename T> bool ResizeStoredArray(dynamic_array<T>& data, size_t count, int memoryLabel)
{
    if (data.capacity() == 0)
        data.set_memory_label(memoryLabel);
    data.resize_initialized(count);
    return data.size() == count;
}

template <typename T, typename Allocator>
bool ResizeStoredArray(std::vector<T, Allocator>& data, size_t count, int /*memoryLabel*/)
{
    data.resize(count);
    return true;
}

// Sixteen one-byte children "bytes[0]" to "bytes[15]", in memory order in every mode.
template <> struct SerializeTraits<Hash128>
{
    static const char* GetTypeString() { return "Hash128"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kByteNames[16] = {
            "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
            "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int index = 0; index < 16; ++index)
            transfer.Transfer(data.hashData.bytes[index], kByteNames[index]);
    }
};
