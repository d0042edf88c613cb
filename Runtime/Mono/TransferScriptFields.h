#pragma once

#include "Runtime/Mono/TransferCommands.h"

// Transfers the serialized fields of a managed instance in the transfer's mode by running its class's command
// list: BinaryStreamReader, SwappedBinaryStreamReader, BinaryStreamWriter, TypeTreeReader, TypeTreeBuilder and
// ReferenceRemapTransfer. A script component's transfer calls it after its own fields, with the slot its shared
// script cache keeps the lists in (null compiles a list for this call only). The swapped reader's list is always
// compiled for the call; the other lists are cached in the slot on first use.
template <typename TransferFunction>
void TransferScriptFields(TransferFunction& transfer, MonoObject* instance, MonoClass* klass,
                          TransferCommandCacheSlot* cacheSlot);
