#include "Runtime/Mono/TransferScriptFields.h"

#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptFieldSelection.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <type_traits>

namespace {
// The list key of each mode.
template <typename TransferFunction> constexpr TransferListKey ListKeyOf()
{
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamReader>)
        return kBinaryReadListKey;
    else if constexpr (std::is_same_v<TransferFunction, SwappedBinaryStreamReader>)
        return kSwappedReadListKey;
    else if constexpr (std::is_same_v<TransferFunction, BinaryStreamWriter>)
        return kBinaryWriteListKey;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        return kTypeTreeReadListKey;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
        return kTypeTreeBuildListKey;
    else {
        static_assert(std::is_same_v<TransferFunction, ReferenceRemapTransfer>, "a transfer mode without a list");
        return kRemapListKey;
    }
}
} // namespace

template <typename TransferFunction>
void TransferScriptFields(TransferFunction& transfer, MonoObject* instance, MonoClass* klass,
                          TransferCommandCacheSlot* cacheSlot)
{
    if (!instance || !klass)
        return;
    constexpr TransferListKey key = ListKeyOf<TransferFunction>();
    bool depthLimitReported = false;
    const dynamic_array<TransferCommand>* commands = GetTransferCommandList(cacheSlot, klass, key, depthLimitReported);
    TransferCommandList temporary;
    if (!commands) {
        temporary.depthLimitReported = depthLimitReported;
        BuildTransferCommandListForKey(klass, key, temporary);
        commands = &temporary.commands;
    }
    // Fields of the instance are recorded with their offsets in it (the animation bindings write through them).
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
        transfer.SetSecondaryRange(instance, Mono().mono_object_get_size(instance));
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
