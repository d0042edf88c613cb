#include "Runtime/Mono/ScriptNestedTransfer.h"

#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptFieldSelection.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <algorithm>
#include <type_traits>

namespace {
constexpr uint32_t kSerializableClassFlag = 0x2000;

void RunNested(TransferCommandCursor commands, void* transfer, const ScriptInstanceView& view)
{
    RunTransferCommands(commands, transfer, view);
}

// Memory the builder runs nested commands on when there is no instance: the builders read field values.
struct BuilderScratch
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};

    ScriptInstanceView ViewFor(MonoClass* klass, bool valueType)
    {
        if (!valueType)
            return ScriptInstanceView{true, Mono().mono_object_new(Mono().mono_domain_get(), klass), klass};
        bytes.resize_initialized(std::max<size_t>(ValueTypeSize(klass), 1), 0);
        return ScriptInstanceView{false, bytes.data(), klass};
    }
};

template <typename Mode> void ExecuteNestedClass(const TransferCommandData& data, TransferRunState& state)
{
    Mode& transfer = *static_cast<Mode*>(state.transfer);
    const TransferCommandCursor commands = TakeNestedCommands(state, data.nestedCommandCount);
    ScriptInstanceView view = GetNestedObjectView(data, state.view);
    BuilderScratch scratch;
    if (!view.data) {
        if constexpr (!std::is_same_v<Mode, TypeTreeBuilder>)
            return;
        view = scratch.ViewFor(data.valueClass, data.typeCode == kScriptTypeValueType);
        if (!view.data)
            return;
    }
    if constexpr (std::is_same_v<Mode, TypeTreeBuilder>) {
        transfer.BeginTransfer(data.fieldName, data.typeName, nullptr, data.metaFlags);
        RunNested(commands, &transfer, view);
        transfer.EndTransfer();
    } else if constexpr (std::is_same_v<Mode, TypeTreeReader>) {
        if (transfer.BeginTransfer(data.fieldName, data.typeName, nullptr, true) == TypeTreeReader::kNotStored)
            return;
        RunNested(commands, &transfer, view);
        transfer.EndTransfer();
    } else if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>) {
        if (data.metaFlags)
            transfer.PushMetaFlags(data.metaFlags);
        RunNested(commands, &transfer, view);
        if (data.metaFlags)
            transfer.PopMetaFlags();
    } else {
        RunNested(commands, &transfer, view);
    }
}

// The elements of a slot's array as the element commands see them; a null class element is replaced by a new
// object first.
struct NestedElements
{
    const TransferCommandData& data;
    uint8_t* elements = nullptr;
    size_t elementSize = 0;
    size_t count = 0;

    // False when the array's element width is not the class's.
    NestedElements(const TransferCommandData& commandData, const ScriptingArraySlot& slot) : data(commandData)
    {
        if (!slot.array || slot.count <= 0)
            return;
        const bool valueType = data.elementTypeCode == kScriptTypeValueType;
        elementSize = ScriptingArrayElementSize(slot.array);
        if (elementSize != (valueType ? ValueTypeSize(data.elementClass) : sizeof(MonoObject*)))
            return;
        elements = ScriptingArrayElements(slot.array);
        count = std::min<size_t>(static_cast<size_t>(slot.count), ScriptingArrayLength(slot.array));
    }

    bool View(size_t index, ScriptInstanceView& view) const
    {
        if (index >= count)
            return false;
        uint8_t* address = elements + index * elementSize;
        if (data.elementTypeCode == kScriptTypeValueType) {
            view = ScriptInstanceView{false, address, data.elementClass};
            return true;
        }
        MonoObject* element = LoadScriptingReference(address);
        if (!element) {
            element = NewConstructedObject(data.elementClass);
            StoreScriptingReference(address, element);
        }
        view = ScriptInstanceView{true, element, data.elementClass};
        return element != nullptr;
    }

    void RunAll(const TransferCommandCursor& commands, void* transfer) const
    {
        ScriptInstanceView view;
        for (size_t index = 0; index < count; ++index)
            if (View(index, view))
                RunNested(commands, transfer, view);
    }
};

// A new array of count elements in the slot unless it already has that many.
bool PrepareElements(ScriptingArraySlot& slot, int32_t count, MonoClass* elementClass)
{
    if (slot.array && slot.count == count)
        return true;
    slot.array = NewScriptingArray(elementClass, static_cast<size_t>(count));
    slot.count = slot.array ? count : -1;
    return slot.array != nullptr;
}

template <typename Mode> void ExecuteNestedClassArray(const TransferCommandData& data, TransferRunState& state)
{
    Mode& transfer = *static_cast<Mode*>(state.transfer);
    const TransferCommandCursor commands = TakeNestedCommands(state, data.nestedCommandCount);
    ScriptingArraySlot& slot = *state.arraySlot;
    if constexpr (std::is_same_v<Mode, TypeTreeBuilder>) {
        BuilderScratch scratch;
        const ScriptInstanceView view =
            scratch.ViewFor(data.elementClass, data.elementTypeCode == kScriptTypeValueType);
        transfer.BeginTransfer(data.fieldName, data.elementTypeName, nullptr, data.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        transfer.BeginTransfer("data", "Generic Mono", nullptr, 0);
        if (view.data)
            RunNested(commands, &transfer, view);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    } else if constexpr (std::is_same_v<Mode, BinaryStreamWriter>) {
        int32_t count = slot.array ? std::max(slot.count, 0) : 0;
        transfer.TransferBasicData(count);
        NestedElements(data, slot).RunAll(commands, &transfer);
    } else if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>) {
        if (data.metaFlags)
            transfer.PushMetaFlags(data.metaFlags);
        NestedElements(data, slot).RunAll(commands, &transfer);
        if (data.metaFlags)
            transfer.PopMetaFlags();
    } else if constexpr (std::is_same_v<Mode, TypeTreeReader>) {
        const char* typeName = data.elementTypeName ? data.elementTypeName : "Generic Mono";
        if (transfer.BeginTransfer(data.fieldName, typeName, nullptr, true) == TypeTreeReader::kNotStored) {
            slot.count = -1;
            return;
        }
        int32_t count = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", count)) {
            if (transfer.GetCache().CheckStoredCount(count, StoredArrayElementBytes(transfer, SIZE_MAX)) &&
                PrepareElements(slot, count, data.elementClass)) {
                const NestedElements elements(data, slot);
                ScriptInstanceView view;
                // Element by element: each "data" is found at its own stored position.
                for (size_t index = 0; index < elements.count && !transfer.GetCache().IsOutOfBounds(); ++index) {
                    if (transfer.BeginTransfer("data", typeName, nullptr, true) == TypeTreeReader::kNotStored)
                        continue;
                    if (elements.View(index, view))
                        RunNested(commands, &transfer, view);
                    transfer.EndTransfer();
                }
                if (transfer.GetCache().IsOutOfBounds())
                    slot.count = -1; // a new array is not stored half read
            } else {
                slot.count = -1;
            }
            transfer.EndArrayTransfer();
        } else {
            PrepareElements(slot, 0, data.elementClass);
        }
        transfer.EndTransfer();
    } else {
        int32_t count = 0;
        transfer.TransferBasicData(count);
        if (!transfer.GetCache().CheckStoredCount(count, 1) || !PrepareElements(slot, count, data.elementClass)) {
            slot.count = -1;
            return;
        }
        NestedElements(data, slot).RunAll(commands, &transfer);
        if (transfer.GetCache().IsOutOfBounds())
            slot.count = -1; // a new array is not stored half read
    }
}
} // namespace

size_t ValueTypeSize(MonoClass* klass)
{
    const int32_t size = Mono().mono_class_instance_size(klass);
    const size_t header = GetManagedObjectHeaderSize();
    return size > 0 && static_cast<size_t>(size) > header ? static_cast<size_t>(size) - header : 0;
}

MonoObject* NewConstructedObject(MonoClass* klass)
{
    MonoObject* object = Mono().mono_object_new(Mono().mono_domain_get(), klass);
    if (object)
        RunDefaultConstructorLogged(object);
    return object;
}

TransferCommandCursor TakeNestedCommands(TransferRunState& state, int32_t count)
{
    const TransferCommand* first = state.cursor.next;
    const TransferCommand* end = first + std::clamp<ptrdiff_t>(count, 0, state.cursor.end - first);
    state.cursor.next = end;
    state.cursor.remaining = static_cast<int32_t>(state.cursor.end - end);
    return TransferCommandCursor{first, first, end, static_cast<int32_t>(end - first)};
}

bool NestedFieldFits(MonoClass* owner, const ScriptFieldInfo& info, int32_t offset)
{
    const bool valueType = info.typeCode == kScriptTypeValueType;
    const size_t header = GetManagedObjectHeaderSize();
    const size_t ownerSize = static_cast<size_t>(std::max(Mono().mono_class_instance_size(owner), 0));
    const size_t fieldSize = valueType ? ValueTypeSize(info.valueClass) : sizeof(void*);
    return offset >= 0 && static_cast<size_t>(offset) >= header && static_cast<size_t>(offset) + fieldSize <= ownerSize;
}

bool IsSerializableNestedClass(MonoClass* klass)
{
    if (!klass || !(Mono().mono_class_get_flags(klass) & kSerializableClassFlag) ||
        Mono().mono_orbel_class_is_abstract(klass) || Mono().mono_orbel_class_is_interface(klass))
        return false;
    MonoImage* image = Mono().mono_class_get_image(klass);
    if (!image || image == Mono().mono_get_corlib())
        return false;
    const MonoManager* manager = GetMonoManager();
    if (!manager)
        return false;
    const dynamic_array<MonoImage*>& images = manager->GetScriptImages();
    return std::find(images.begin(), images.end(), image) != images.end();
}

ScriptInstanceView GetNestedObject(MonoClass* fieldClass, int32_t fieldOffset, const ScriptInstanceView& owner,
                                   bool store)
{
    if (!owner.data)
        return ScriptInstanceView{true, nullptr, fieldClass};
    uint8_t* address = ScriptFieldAddress(owner, fieldOffset);
    MonoObject* object = LoadScriptingReference(address);
    if (!object) {
        object = NewConstructedObject(fieldClass);
        if (store && object)
            StoreScriptingReference(address, object);
    }
    return ScriptInstanceView{true, object, fieldClass};
}

ScriptInstanceView GetNestedObjectView(const TransferCommandData& data, const ScriptInstanceView& owner)
{
    if (data.typeCode == kScriptTypeValueType)
        return ScriptInstanceView{false, owner.data ? ScriptFieldAddress(owner, data.fieldOffset) : nullptr,
                                  data.valueClass};
    if (!owner.data)
        return ScriptInstanceView{true, Mono().mono_object_new(Mono().mono_domain_get(), data.valueClass),
                                  data.valueClass};
    return GetNestedObject(data.valueClass, data.fieldOffset, owner, true);
}

template <typename Mode>
void CompileNestedClassFieldCommand(MonoClass* owner, ScriptFieldInfo& info, TransferCommandList& list)
{
    if ((info.typeCode != kScriptTypeValueType && info.typeCode != kScriptTypeClass) ||
        Mono().mono_class_is_enum(info.valueClass) || !IsSerializableNestedClass(info.valueClass))
        return;
    const int32_t offset = static_cast<int32_t>(Mono().mono_field_get_offset(info.field));
    if (!NestedFieldFits(owner, info, offset))
        return;
    TransferCommandList nested;
    nested.depthLimitReported = list.depthLimitReported;
    BuildTransferCommandListAtDepth(info.valueClass, info.depth + 1, info.key, nested);
    if (!(info.key & kReferencesOnlyListFlag) || !nested.commands.empty()) {
        TransferCommand command = MakeFieldCommand(info, offset, &ExecuteNestedClass<Mode>);
        command.data.nestedCommandCount = static_cast<int32_t>(nested.commands.size());
        list.commands.push_back(command);
        for (const TransferCommand& inner : nested.commands)
            list.commands.push_back(inner);
    }
    list.depthLimitReported = list.depthLimitReported || nested.depthLimitReported;
}

template <typename Mode>
void CompileNestedClassArrayCommand(ScriptFieldInfo& element, TransferCommand& command, TransferCommandList& list)
{
    if (Mono().mono_class_is_enum(element.valueClass) || !IsSerializableNestedClass(element.valueClass))
        return;
    // An array of nested classes may report the depth limit once more.
    TransferCommandList nested;
    BuildTransferCommandListAtDepth(element.valueClass, element.depth, element.key, nested);
    if ((element.key & kReferencesOnlyListFlag) && nested.commands.empty())
        return;
    command.data.elementExecutor = &ExecuteNestedClassArray<Mode>;
    command.data.nestedCommandCount = static_cast<int32_t>(nested.commands.size());
    command.data.elementTypeName = Mono().mono_class_get_name(element.valueClass);
    list.commands.push_back(command);
    for (const TransferCommand& inner : nested.commands)
        list.commands.push_back(inner);
}

#define ORBEL_INSTANTIATE_NESTED_MODE(Mode)                                                                            \
    template void CompileNestedClassFieldCommand<Mode>(MonoClass*, ScriptFieldInfo&, TransferCommandList&);            \
    template void CompileNestedClassArrayCommand<Mode>(ScriptFieldInfo&, TransferCommand&, TransferCommandList&);
ORBEL_INSTANTIATE_NESTED_MODE(BinaryStreamReader)
ORBEL_INSTANTIATE_NESTED_MODE(SwappedBinaryStreamReader)
ORBEL_INSTANTIATE_NESTED_MODE(BinaryStreamWriter)
ORBEL_INSTANTIATE_NESTED_MODE(TypeTreeReader)
ORBEL_INSTANTIATE_NESTED_MODE(TypeTreeBuilder)
ORBEL_INSTANTIATE_NESTED_MODE(ReferenceRemapTransfer)
#undef ORBEL_INSTANTIATE_NESTED_MODE
