#pragma once

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

// Defines the slots that DECLARE_OBJECT_TRANSFER_SLOTS declares: the two type-tree modes open the root "Base",
// typed by the object's registered class name, around the class's routine; the other modes run it directly.
// Every mode is header-only, so these definitions can live in the class's own area. Classes defined in a
// header use the inline form.
#define IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(Specifier, Class)                                                         \
    Specifier void Class::VirtualTransferTypeTreeRead(TypeTreeReader& transfer)                                        \
    {                                                                                                                  \
        const char* className = ClassIDToName(GetClassIDVirtual());                                                    \
        if (transfer.BeginTransfer("Base", className && *className ? className : #Class, nullptr, true) != 0) {        \
            Transfer(transfer);                                                                                        \
            transfer.EndTransfer();                                                                                    \
        }                                                                                                              \
    }                                                                                                                  \
    Specifier void Class::VirtualTransferSwappedRead(SwappedBinaryStreamReader& transfer)                              \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    Specifier void Class::VirtualTransferTypeTree(TypeTreeBuilder& transfer)                                           \
    {                                                                                                                  \
        const char* className = ClassIDToName(GetClassIDVirtual());                                                    \
        transfer.BeginTransfer("Base", className&&* className ? className : #Class, this, 0);                          \
        Transfer(transfer);                                                                                            \
        transfer.EndTransfer();                                                                                        \
    }                                                                                                                  \
    Specifier void Class::VirtualTransferVisitPPtrs(ReferenceRemapTransfer& transfer)                                  \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    Specifier void Class::VirtualTransferRead(BinaryStreamReader& transfer)                                            \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }                                                                                                                  \
    Specifier void Class::VirtualTransferWrite(BinaryStreamWriter& transfer)                                           \
    {                                                                                                                  \
        Transfer(transfer);                                                                                            \
    }

#define IMPLEMENT_OBJECT_TRANSFER_SLOTS(Class) IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(, Class)
#define IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(Class) IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(inline, Class)
