#include "Runtime/Mono/ScriptWrappedTransfer.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/IMGUIModuleInterface.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptNestedTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <cstring>
#include <type_traits>

namespace {
// The field's object when it owns a native value, else a new constructed object of the class (null when even
// that has none).
MonoObject* GetOrCreateWrapped(MonoObject* existing, MonoClass* klass)
{
    if (existing && GetWrappedNativePointer(existing))
        return existing;
    MonoObject* created = klass ? NewConstructedObject(klass) : nullptr;
    return created && GetWrappedNativePointer(created) ? created : nullptr;
}

// Copies the value into the field's object (made when the field holds none) and stores the object; null when no
// object could hold it.
template <typename W> MonoObject* StoreWrappedValue(uint8_t* address, MonoClass* klass, const W& value)
{
    MonoObject* object = GetOrCreateWrapped(LoadScriptingReference(address), klass);
    if (!object)
        return nullptr;
    *GetWrappedNative<W>(object) = value;
    StoreScriptingReference(address, object);
    return object;
}

template <typename W> void AfterWrappedRead(MonoObject* object)
{
    if constexpr (std::is_same_v<W, GUIStyle>)
        InvokeGUIStyleAfterRead(object);
}

// True when the reader took the whole value: the field was stored (type trees) and the data did not run out.
template <typename Mode> bool ReadWrappedWhole(Mode& transfer)
{
    if constexpr (std::is_same_v<Mode, TypeTreeReader>)
        return transfer.DidReadLastField() && !transfer.GetCache().IsOutOfBounds();
    else
        return !transfer.GetCache().IsOutOfBounds();
}

// Hands the styles' references to the reference pass under the command's meta flags.
void VisitStyleReferences(ReferenceRemapTransfer& transfer, uint32_t metaFlags, GUIStyle* first, GUIStyle* last)
{
    if (metaFlags)
        transfer.PushMetaFlags(metaFlags);
    for (GUIStyle* style = first; style != last; ++style)
        style->VisitReferences(transfer);
    if (metaFlags)
        transfer.PopMetaFlags();
}

template <typename W, typename Mode> void ExecuteWrappedField(const TransferCommandData& data, TransferRunState& state)
{
    Mode& transfer = *static_cast<Mode*>(state.transfer);
    // Every local starts from the default value: a child missing from a stored node reads as the default.
    W local{};
    uint8_t* address = state.view.data ? ScriptFieldAddress(state.view, data.fieldOffset) : nullptr;
    if constexpr (std::is_same_v<Mode, TypeTreeBuilder>) {
        transfer.Transfer(local, data.fieldName, data.metaFlags);
    } else if constexpr (std::is_same_v<Mode, BinaryStreamWriter>) {
        // A null field writes what a new object holds, and stays null.
        if (const W* native = address ? GetWrappedNative<W>(LoadScriptingReference(address)) : nullptr)
            local = *native;
        transfer.Transfer(local, data.fieldName, data.metaFlags);
    } else if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>) {
        static_assert(std::is_same_v<W, GUIStyle>, "only styles hold references");
        if (!address)
            return;
        if (const W* native = GetWrappedNative<W>(LoadScriptingReference(address)))
            local = *native;
        VisitStyleReferences(transfer, data.metaFlags, &local, &local + 1);
        if (MonoObject* object = StoreWrappedValue(address, data.valueClass, local))
            AfterWrappedRead<W>(object);
    } else {
        transfer.Transfer(local, data.fieldName, data.metaFlags);
        if (!address || !ReadWrappedWhole(transfer))
            return;
        if (MonoObject* object = StoreWrappedValue(address, data.valueClass, local))
            AfterWrappedRead<W>(object);
    }
}

// A value back to its default, keeping the storage it owns (a curve's keys, a style's name).
template <typename W> void ResetWrappedValue(W& value)
{
    static const W kDefault{};
    value = kDefault;
}

// Reads of large arrays shrink the kept vector back afterwards.
constexpr size_t kMaxKeptWrappedElements = 65536;

// The vector an array executor works in. One per thread and kind: the loading thread and the main thread never
// share one, and no executor runs inside another. Kept between calls so that elements and their storage are reused
// instead of allocated for every read.
template <typename W> WrappedVector<W>& WrappedArrayScratch()
{
    thread_local WrappedVector<W> scratch;
    return scratch;
}

template <typename W> void ReleaseLargeScratch(WrappedVector<W>& vector)
{
    if (vector.size() > kMaxKeptWrappedElements)
        WrappedVector<W>().swap(vector);
}

template <typename W> void AfterWrappedArrayRead(const ScriptingArraySlot& slot)
{
    if constexpr (std::is_same_v<W, GUIStyle>) {
        // Every element is stored before the first call.
        const uint8_t* elements = slot.array && slot.count > 0 ? ScriptingArrayElements(slot.array) : nullptr;
        for (int32_t index = 0; elements && index < slot.count; ++index)
            InvokeGUIStyleAfterRead(LoadScriptingReference(elements + index * sizeof(MonoObject*)));
    }
}

template <typename W, typename Mode>
void ExecuteWrappedArrayMode(const TransferCommandData& data, Mode& transfer, ScriptingArraySlot& slot,
                             WrappedVector<W>& vector)
{
    if constexpr (std::is_same_v<Mode, BinaryStreamWriter>) {
        ScriptingArrayToVector(slot, vector);
        transfer.Transfer(vector, data.fieldName, data.metaFlags);
    } else if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>) {
        static_assert(std::is_same_v<W, GUIStyle>, "only styles hold references");
        ScriptingArrayToVector(slot, vector);
        VisitStyleReferences(transfer, data.metaFlags, vector.data(), vector.data() + vector.size());
        if (!slot.array)
            return;
        VectorToScriptingArray(vector, slot, data.elementClass);
        AfterWrappedArrayRead<W>(slot);
    } else {
        // Every element read starts from the default value.
        for (W& value : vector)
            ResetWrappedValue(value);
        transfer.Transfer(vector, data.fieldName, data.metaFlags);
        if (!ReadWrappedWhole(transfer)) {
            slot.count = -1;
            return;
        }
        VectorToScriptingArray(vector, slot, data.elementClass);
        AfterWrappedArrayRead<W>(slot);
    }
}

template <typename W, typename Mode> void ExecuteWrappedArray(const TransferCommandData& data, TransferRunState& state)
{
    Mode& transfer = *static_cast<Mode*>(state.transfer);
    ScriptingArraySlot& slot = *state.arraySlot;
    if constexpr (std::is_same_v<Mode, TypeTreeBuilder>) {
        WrappedVector<W> none;
        transfer.Transfer(none, data.fieldName, data.metaFlags);
    } else {
        WrappedVector<W>& vector = WrappedArrayScratch<W>();
        ExecuteWrappedArrayMode<W, Mode>(data, transfer, slot, vector);
        ReleaseLargeScratch(vector);
    }
}

template <typename W> void WrappedArrayToVector(const ScriptingArraySlot& slot, WrappedVector<W>& vector)
{
    if (!slot.array || slot.count <= 0) {
        vector.clear();
        return;
    }
    vector.resize(static_cast<size_t>(slot.count));
    const uint8_t* elements = ScriptingArrayElements(slot.array);
    for (size_t index = 0; index < vector.size(); ++index) {
        if (const W* native = GetWrappedNative<W>(LoadScriptingReference(elements + index * sizeof(MonoObject*))))
            vector[index] = *native;
        else
            ResetWrappedValue(vector[index]);
    }
}

template <typename W>
void WrappedVectorToArray(const WrappedVector<W>& vector, ScriptingArraySlot& slot, MonoClass* elementClass)
{
    if (!PrepareScriptingArraySlot(slot, vector.size(), elementClass))
        return;
    uint8_t* elements = ScriptingArrayElements(slot.array);
    for (size_t index = 0; index < vector.size(); ++index)
        StoreWrappedValue(elements + index * sizeof(MonoObject*), elementClass, vector[index]);
}

template <typename Mode, template <typename, typename> class Executor>
TransferCommandExecutor ChooseWrappedExecutor(ScriptWrappedKind kind)
{
    switch (kind) {
    case kScriptWrappedGUIStyle:
        return &Executor<GUIStyle, Mode>::Run;
    case kScriptWrappedRectOffset:
    case kScriptWrappedGradient:
    case kScriptWrappedAnimationCurve:
        // Offsets, gradients and curves hold no references: the reference pass has nothing to visit.
        if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>)
            return nullptr;
        else if (kind == kScriptWrappedRectOffset)
            return &Executor<RectOffset, Mode>::Run;
        else if (kind == kScriptWrappedGradient)
            return &Executor<Gradient, Mode>::Run;
        else
            return &Executor<ScriptAnimationCurve, Mode>::Run;
    default:
        return nullptr;
    }
}

template <typename W, typename Mode> struct WrappedFieldExecutor
{
    static void Run(const TransferCommandData& data, TransferRunState& state)
    {
        ExecuteWrappedField<W, Mode>(data, state);
    }
};
template <typename W, typename Mode> struct WrappedArrayExecutor
{
    static void Run(const TransferCommandData& data, TransferRunState& state)
    {
        ExecuteWrappedArray<W, Mode>(data, state);
    }
};
} // namespace

namespace {
ScriptWrappedKind FindWrappedKindByIdentity(MonoClass* klass, const CommonScriptingClasses& common)
{
    if (klass == common.rectOffset)
        return kScriptWrappedRectOffset;
    if (klass == common.gradient)
        return kScriptWrappedGradient;
    if (klass == common.animationCurve)
        return kScriptWrappedAnimationCurve;
    IMGUIModuleInterface* gui = GetIMGUIModuleInterface();
    if (gui && klass == gui->GetGUIStyleClass())
        return kScriptWrappedGUIStyle;
    return kScriptWrappedNone;
}

// The executors read and write the pointer right after the object header: a class whose "m_Ptr" lies elsewhere
// (the runtime moves reference fields first unless the layout is sequential) would have another field overwritten.
bool NativePointerFollowsHeader(MonoClass* klass)
{
    MonoClassField* pointer = Mono().mono_class_get_field_from_name(klass, "m_Ptr");
    return pointer && Mono().mono_field_get_offset(pointer) == GetManagedObjectHeaderSize();
}
} // namespace

ScriptWrappedKind FindScriptWrappedKind(MonoClass* klass, const CommonScriptingClasses& common)
{
    if (!klass)
        return kScriptWrappedNone;
    const ScriptWrappedKind kind = FindWrappedKindByIdentity(klass, common);
    if (kind == kScriptWrappedNone || NativePointerFollowsHeader(klass))
        return kind;
    EngineString message = "Fields of class '";
    message += Mono().mono_class_get_name(klass);
    message += "' are not serialized: its native pointer does not follow the object header";
    ORBEL_ERROR(message.c_str());
    return kScriptWrappedNone;
}

void* GetWrappedNativePointer(MonoObject* object)
{
    if (!object)
        return nullptr;
    void* native = nullptr;
    std::memcpy(&native, reinterpret_cast<const uint8_t*>(object) + GetManagedObjectHeaderSize(), sizeof(native));
    return native;
}

void SetWrappedNativePointer(MonoObject* object, void* native)
{
    if (object)
        std::memcpy(reinterpret_cast<uint8_t*>(object) + GetManagedObjectHeaderSize(), &native, sizeof(native));
}

void InvokeGUIStyleAfterRead(MonoObject* object)
{
    IMGUIModuleInterface* gui = GetIMGUIModuleInterface();
    MonoClass* styleClass = gui ? gui->GetGUIStyleClass() : nullptr;
    if (!object || !styleClass)
        return;
    const ScriptingMethod method = FindMethodInHierarchy("InternalOnAfterDeserialize", styleClass, nullptr);
    if (!method)
        return;
    ManagedCall call(method);
    call.SetTarget(object);
    call.Invoke(nullptr);
}

template <typename Mode> TransferCommandExecutor GetWrappedFieldExecutor(ScriptWrappedKind kind)
{
    return ChooseWrappedExecutor<Mode, WrappedFieldExecutor>(kind);
}

template <typename Mode> TransferCommandExecutor GetWrappedArrayExecutor(ScriptWrappedKind kind)
{
    return ChooseWrappedExecutor<Mode, WrappedArrayExecutor>(kind);
}

void ScriptingArrayToVector(const ScriptingArraySlot& slot, WrappedVector<RectOffset>& vector)
{
    WrappedArrayToVector(slot, vector);
}
void ScriptingArrayToVector(const ScriptingArraySlot& slot, WrappedVector<Gradient>& vector)
{
    WrappedArrayToVector(slot, vector);
}
void ScriptingArrayToVector(const ScriptingArraySlot& slot, WrappedVector<ScriptAnimationCurve>& vector)
{
    WrappedArrayToVector(slot, vector);
}
void ScriptingArrayToVector(const ScriptingArraySlot& slot, WrappedVector<GUIStyle>& vector)
{
    WrappedArrayToVector(slot, vector);
}
void VectorToScriptingArray(const WrappedVector<RectOffset>& vector, ScriptingArraySlot& slot, MonoClass* elementClass)
{
    WrappedVectorToArray(vector, slot, elementClass);
}
void VectorToScriptingArray(const WrappedVector<Gradient>& vector, ScriptingArraySlot& slot, MonoClass* elementClass)
{
    WrappedVectorToArray(vector, slot, elementClass);
}
void VectorToScriptingArray(const WrappedVector<ScriptAnimationCurve>& vector, ScriptingArraySlot& slot,
                            MonoClass* elementClass)
{
    WrappedVectorToArray(vector, slot, elementClass);
}
void VectorToScriptingArray(const WrappedVector<GUIStyle>& vector, ScriptingArraySlot& slot, MonoClass* elementClass)
{
    WrappedVectorToArray(vector, slot, elementClass);
}

#define ORBEL_INSTANTIATE_WRAPPED_MODE(Mode)                                                                           \
    template TransferCommandExecutor GetWrappedFieldExecutor<Mode>(ScriptWrappedKind);                                 \
    template TransferCommandExecutor GetWrappedArrayExecutor<Mode>(ScriptWrappedKind);
ORBEL_INSTANTIATE_WRAPPED_MODE(BinaryStreamReader)
ORBEL_INSTANTIATE_WRAPPED_MODE(SwappedBinaryStreamReader)
ORBEL_INSTANTIATE_WRAPPED_MODE(BinaryStreamWriter)
ORBEL_INSTANTIATE_WRAPPED_MODE(TypeTreeReader)
ORBEL_INSTANTIATE_WRAPPED_MODE(TypeTreeBuilder)
ORBEL_INSTANTIATE_WRAPPED_MODE(ReferenceRemapTransfer)
#undef ORBEL_INSTANTIATE_WRAPPED_MODE
