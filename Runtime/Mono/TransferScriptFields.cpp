#include "Runtime/Mono/TransferScriptFields.h"

#include "Runtime/Mono/ScriptFieldSelection.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

template <> TransferListKey GetTransferListKey<BinaryStreamReader>()
{
    return kBinaryReadListKey;
}
template <> TransferListKey GetTransferListKey<SwappedBinaryStreamReader>()
{
    return kSwappedReadListKey;
}
template <> TransferListKey GetTransferListKey<BinaryStreamWriter>()
{
    return kBinaryWriteListKey;
}
template <> TransferListKey GetTransferListKey<TypeTreeReader>()
{
    return kTypeTreeReadListKey;
}
template <> TransferListKey GetTransferListKey<TypeTreeBuilder>()
{
    return kTypeTreeBuildListKey;
}
template <> TransferListKey GetTransferListKey<ReferenceRemapTransfer>()
{
    return kRemapListKey;
}

template <typename TransferFunction>
void TransferScriptFields(TransferFunction& transfer, MonoObject* instance, MonoClass* klass,
                          TransferCommandCacheSlot* cacheSlot)
{
    if (!instance || !klass)
        return;
    const TransferListKey key = GetTransferListKey<TransferFunction>();
    bool depthLimitReported = false;
    const dynamic_array<TransferCommand>* commands = GetTransferCommandList(cacheSlot, klass, key, depthLimitReported);
    TransferCommandList temporary;
    if (!commands) {
        temporary.depthLimitReported = depthLimitReported;
        BuildTransferCommandListForKey(klass, key, temporary);
        commands = &temporary.commands;
    }
    const ScriptInstanceView view{true, instance, klass};
    TransferCommandCursor cursor{commands->begin(), commands->begin(), commands->end(), 0};
    RunTransferCommands(cursor, &transfer, view);
}

template void TransferScriptFields(BinaryStreamReader&, MonoObject*, MonoClass*, TransferCommandCacheSlot*);
template void TransferScriptFields(SwappedBinaryStreamReader&, MonoObject*, MonoClass*, TransferCommandCacheSlot*);
template void TransferScriptFields(BinaryStreamWriter&, MonoObject*, MonoClass*, TransferCommandCacheSlot*);
template void TransferScriptFields(TypeTreeReader&, MonoObject*, MonoClass*, TransferCommandCacheSlot*);
template void TransferScriptFields(TypeTreeBuilder&, MonoObject*, MonoClass*, TransferCommandCacheSlot*);
template void TransferScriptFields(ReferenceRemapTransfer&, MonoObject*, MonoClass*, TransferCommandCacheSlot*);
