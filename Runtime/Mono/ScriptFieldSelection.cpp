#include "Runtime/Mono/ScriptFieldSelection.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptNestedTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <cstring>
#include <type_traits>

namespace {
MonoClass* MulticastDelegateClass()
{
    if (ScriptingManager* manager = GetScriptingManager())
        if (MonoClass* cached = manager->GetCorlibClassCache().multicastDelegate)
            return cached;
    return Mono().mono_class_from_name(Mono().mono_get_corlib(), "System", "MulticastDelegate");
}

// Whether the attribute list holds the attribute; frees the list.
bool TakeHasAttribute(MonoCustomAttrInfo* attributes, MonoClass* attribute)
{
    if (!attributes)
        return false;
    const bool has = Mono().mono_custom_attrs_has_attr(attributes, attribute);
    Mono().mono_custom_attrs_free(attributes);
    return has;
}

void ReportDepthLimit(MonoClass* klass)
{
    const char* nameSpace = Mono().mono_class_get_namespace(klass);
    EngineString name = nameSpace && nameSpace[0] ? EngineString(nameSpace) + "::" : EngineString();
    name += Mono().mono_class_get_name(klass);
    const EngineString message = "Serialization depth limit exceeded at '" + name +
                                 "'. There may be an object composition cycle in one or more of your serialized "
                                 "classes.";
    // On the main thread the report points at the class's script asset.
    MonoManager* manager = IsMainThread() ? GetMonoManager() : nullptr;
    const MonoScript* script = manager ? manager->FindScriptByClass(klass) : nullptr;
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, script ? script->GetInstanceID() : 0);
}

// The value kinds of the engine's math structures, by class identity in the chooser's order.
bool FindEngineValueKind(MonoClass* klass, const CommonScriptingClasses& common, ScriptValueKind& kind)
{
    const struct
    {
        MonoClass* klass;
        ScriptValueKind kind;
    } kEngineValues[] = {
        {common.vector3, kScriptValueVector3},       {common.vector2, kScriptValueVector2},
        {common.vector4, kScriptValueVector4},       {common.rect, kScriptValueRect},
        {common.quaternion, kScriptValueQuaternion}, {common.matrix4x4, kScriptValueMatrix4x4},
        {common.bounds, kScriptValueBounds},         {common.color, kScriptValueColor},
        {common.color32, kScriptValueColor32},       {common.layerMask, kScriptValueLayerMask},
    };
    for (const auto& entry : kEngineValues) {
        if (entry.klass && entry.klass == klass) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

// Runs the callback where the mode calls it: writers and the remap before the fields, readers after them, the
// remap after them only when it writes references back, the builder never.
template <typename Mode> void ExecuteSerializationCallback(const TransferCommandData& data, TransferRunState& state)
{
    bool call = false;
    if constexpr (std::is_same_v<Mode, BinaryStreamWriter>)
        call = data.beforeSerialize;
    else if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>)
        call = data.beforeSerialize ||
               (data.afterDeserialize && static_cast<ReferenceRemapTransfer*>(state.transfer)->IsWritingBack());
    else if constexpr (!std::is_same_v<Mode, TypeTreeBuilder>)
        call = data.afterDeserialize;
    if (call)
        InvokeSerializationCallback(data, state.view);
}

// An engine object field: stored as a reference, the one kind the reference-visiting list keeps.
template <typename Mode> void CompileReferenceFieldCommand(MonoClass* owner, ScriptFieldInfo& info, TransferCommandList& list)
{
    const int32_t offset = static_cast<int32_t>(Mono().mono_field_get_offset(info.field));
    if (!ReferenceFieldFits(owner, offset))
        return;
    list.commands.push_back(MakeFieldCommand(info, offset, GetReferenceFieldExecutor<Mode>()));
}

// A field of a class the engine stores as a value (offsets, gradients, curves, styles); false for other classes.
template <typename Mode>
bool CompileWrappedFieldCommand(MonoClass* owner, ScriptFieldInfo& info, const CommonScriptingClasses& common,
                                TransferCommandList& list)
{
    const ScriptWrappedKind kind = FindScriptWrappedKind(info.valueClass, common);
    if (kind == kScriptWrappedNone)
        return false;
    TransferCommandExecutor executor = GetWrappedFieldExecutor<Mode>(kind);
    if (!executor || ((info.key & kReferencesOnlyListFlag) && !WrappedKindHoldsReferences(kind)))
        return true;
    const int32_t offset = static_cast<int32_t>(Mono().mono_field_get_offset(info.field));
    if (ReferenceFieldFits(owner, offset))
        list.commands.push_back(MakeFieldCommand(info, offset, executor));
    return true;
}

template <typename Mode>
void CompileFieldCommand(MonoClass* owner, ScriptFieldInfo& info, const CommonScriptingClasses& common,
                         TransferCommandList& list)
{
    if (IsArrayOrListClass(info.valueClass)) {
        CompileArrayFieldCommand<Mode>(owner, info, common, list);
        return;
    }
    ScriptValueKind kind;
    if (!ChooseScriptValueKind(info, common, kind)) {
        if (info.typeCode == kScriptTypeClass && IsEngineObjectClass(info.valueClass, common))
            CompileReferenceFieldCommand<Mode>(owner, info, list);
        else if (info.typeCode == kScriptTypeClass && CompileWrappedFieldCommand<Mode>(owner, info, common, list))
            return;
        else
            CompileNestedClassFieldCommand<Mode>(owner, info, list);
        return;
    }
    TransferCommandExecutor executor = GetScriptValueExecutor<Mode>(kind);
    // Value kinds never hold references, so a references-only list leaves them out.
    if (!executor || (info.key & kReferencesOnlyListFlag))
        return;
    const int32_t offset = static_cast<int32_t>(Mono().mono_field_get_offset(info.field));
    if (!FieldFitsKind(owner, info, kind, offset))
        return;
    TransferCommand command = MakeFieldCommand(info, offset, executor);
    command.data.valueKind = kind;
    list.commands.push_back(command);
}

template <typename Mode>
void BuildTransferCommandList(MonoClass* klass, int depth, TransferListKey key, TransferCommandList& list,
                              bool baseWalk)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (!baseWalk)
        AppendSerializationCallbackCommand(common.iSerializationCallbackReceiver, klass, common.onBeforeSerialize, list,
                                           false, true, &ExecuteSerializationCallback<Mode>);
    MonoClass* parent = Mono().mono_class_get_parent(klass);
    if (parent && parent != common.monoBehaviour && parent != common.scriptableObject && parent != common.object)
        BuildTransferCommandList<Mode>(parent, depth, key, list, true);
    void* iterator = nullptr;
    while (MonoClassField* field = Mono().mono_class_get_fields(klass, &iterator)) {
        ScriptFieldInfo info = MakeScriptFieldInfo(field, key, depth);
        if (info.valueClass && IsSerializedScriptField(list, klass, depth, info, common))
            CompileFieldCommand<Mode>(klass, info, common, list);
    }
    if (!baseWalk)
        AppendSerializationCallbackCommand(common.iSerializationCallbackReceiver, klass, common.onAfterDeserialize,
                                           list, true, false, &ExecuteSerializationCallback<Mode>);
}
} // namespace

bool FieldFitsKind(MonoClass* owner, const ScriptFieldInfo& info, ScriptValueKind kind, int32_t offset)
{
    const size_t header = GetManagedObjectHeaderSize();
    const size_t size = GetScriptValueMemorySize(kind);
    const size_t ownerSize = static_cast<size_t>(Mono().mono_class_instance_size(owner));
    if (offset < 0 || static_cast<size_t>(offset) < header || static_cast<size_t>(offset) + size > ownerSize)
        return false;
    if (kind < kScriptValueVector2)
        return true;
    const size_t valueSize = static_cast<size_t>(Mono().mono_class_instance_size(info.valueClass));
    return valueSize >= header && valueSize - header == size;
}

TransferCommand MakeFieldCommand(const ScriptFieldInfo& info, int32_t fieldOffset, TransferCommandExecutor executor)
{
    TransferCommand command = {};
    command.executor = executor;
    TransferCommandData& data = command.data;
    data.field = info.field;
    data.fieldName = info.name;
    data.typeName = Mono().mono_class_get_name(info.valueClass);
    data.valueClass = info.valueClass;
    data.typeCode = info.typeCode;
    data.fieldOffset = fieldOffset;
    data.metaFlags = info.metaFlags;
    data.elementClass = info.valueClass;
    data.elementTypeCode = info.typeCode;
    return command;
}

ScriptFieldInfo MakeScriptFieldInfo(MonoClassField* field, TransferListKey key, int depth)
{
    ScriptFieldInfo info = {};
    info.field = field;
    info.type = Mono().mono_field_get_type(field);
    info.valueClass = info.type ? Mono().mono_class_from_mono_type(info.type) : nullptr;
    info.typeCode = info.type ? Mono().mono_type_get_type(info.type) : 0;
    info.flags = Mono().mono_field_get_flags(field);
    info.name = Mono().mono_field_get_name(field);
    info.key = key;
    info.depth = depth;
    return info;
}

bool IsArrayOrListClass(MonoClass* klass)
{
    if (!klass)
        return false;
    return Mono().mono_type_get_type(Mono().mono_class_get_type(klass)) == kScriptTypeSingleArray ||
           IsCorlibGenericList(klass);
}

bool IsSerializedScriptField(TransferCommandList& list, MonoClass* klass, int depth, ScriptFieldInfo& info,
                             const CommonScriptingClasses& common)
{
    info.metaFlags = kScriptFieldMetaFlag;
    if (info.flags & (kScriptFieldStatic | kScriptFieldReadOnly | kScriptFieldNotSerialized))
        return false;
    if (info.typeCode == kScriptTypeClass) {
        MonoClass* delegateClass = MulticastDelegateClass();
        if (delegateClass && Mono().mono_class_is_subclass_of(info.valueClass, delegateClass, false))
            return false;
        // A plain class holding its own type would nest without end; engine objects are references instead.
        if (info.valueClass == klass &&
            !(common.object && Mono().mono_class_is_subclass_of(klass, common.object, false)))
            return false;
    }
    if (depth >= kMaxScriptFieldDepth && (info.typeCode == kScriptTypeClass || IsArrayOrListClass(info.valueClass))) {
        if (!list.depthLimitReported) {
            ReportDepthLimit(klass);
            list.depthLimitReported = true;
        }
        return false;
    }
    if (!info.name || std::strchr(info.name, '.'))
        return false;
    if ((info.flags & kScriptFieldAccessMask) == kScriptFieldPublic)
        return true;
    if (common.serializePrivateVariables &&
        TakeHasAttribute(Mono().mono_custom_attrs_from_class(klass), common.serializePrivateVariables))
        return true;
    return common.serializeField &&
           TakeHasAttribute(Mono().mono_custom_attrs_from_field(klass, info.field), common.serializeField);
}

bool ChooseScriptValueKind(ScriptFieldInfo& info, const CommonScriptingClasses& common, ScriptValueKind& kind)
{
    static const ScriptValueKind kByTypeCode[] = {
        kScriptValueBool,   kScriptValueChar,   kScriptValueSInt8,       kScriptValueUInt8,  kScriptValueSInt16,
        kScriptValueUInt16, kScriptValueInt,    kScriptValueUnsignedInt, kScriptValueSInt64, kScriptValueUInt64,
        kScriptValueFloat,  kScriptValueDouble, kScriptValueString};
    if (info.typeCode >= kScriptTypeBoolean && info.typeCode <= kScriptTypeString) {
        kind = kByTypeCode[info.typeCode - kScriptTypeBoolean];
        if (kind == kScriptValueBool)
            info.metaFlags |= kScriptBoolMetaFlag;
        else if (kind == kScriptValueChar)
            info.metaFlags |= kScriptCharMetaFlag;
        return true;
    }
    if (FindEngineValueKind(info.valueClass, common, kind))
        return true;
    if (info.typeCode == kScriptTypeValueType && Mono().mono_class_is_enum(info.valueClass)) {
        MonoType* base = Mono().mono_class_enum_basetype(info.valueClass);
        const int baseCode = base ? Mono().mono_type_get_type(base) : 0;
        if (baseCode == kScriptTypeU1 || baseCode == kScriptTypeI4) {
            kind = baseCode == kScriptTypeU1 ? kScriptValueUInt8 : kScriptValueInt;
            return true;
        }
        EngineString message;
        FormatUnsupportedEnumMessage(message, info.field);
        ORBEL_ERROR(message.c_str());
    }
    return false;
}

void BuildTransferCommandListForKey(MonoClass* klass, TransferListKey key, TransferCommandList& list)
{
    BuildTransferCommandListAtDepth(klass, 0, key, list);
}

void BuildTransferCommandListAtDepth(MonoClass* klass, int depth, TransferListKey key, TransferCommandList& list)
{
    if (!klass)
        return;
    switch (key) {
    case kBinaryReadListKey:
        BuildTransferCommandList<BinaryStreamReader>(klass, depth, key, list, false);
        break;
    case kSwappedReadListKey:
        BuildTransferCommandList<SwappedBinaryStreamReader>(klass, depth, key, list, false);
        break;
    case kBinaryWriteListKey:
        BuildTransferCommandList<BinaryStreamWriter>(klass, depth, key, list, false);
        break;
    case kTypeTreeReadListKey:
        BuildTransferCommandList<TypeTreeReader>(klass, depth, key, list, false);
        break;
    case kTypeTreeBuildListKey:
        BuildTransferCommandList<TypeTreeBuilder>(klass, depth, key, list, false);
        break;
    case kRemapListKey:
        BuildTransferCommandList<ReferenceRemapTransfer>(klass, depth, key, list, false);
        break;
    default:
        break; // keys of registered builders are theirs to build
    }
}
