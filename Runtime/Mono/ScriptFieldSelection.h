#pragma once

#include "Runtime/Mono/ScriptValueTransfer.h"
#include "Runtime/Mono/TransferCommands.h"

#include <cstdint>

struct CommonScriptingClasses;

// Nesting deeper than this drops class-typed, array and list fields (a class that contains itself).
constexpr int kMaxScriptFieldDepth = 8;

// Runtime type codes of field types.
enum ScriptTypeCode : int32_t
{
    kScriptTypeBoolean = 2,
    kScriptTypeChar = 3,
    kScriptTypeI1 = 4,
    kScriptTypeU1 = 5,
    kScriptTypeI2 = 6,
    kScriptTypeU2 = 7,
    kScriptTypeI4 = 8,
    kScriptTypeU4 = 9,
    kScriptTypeI8 = 10,
    kScriptTypeU8 = 11,
    kScriptTypeR4 = 12,
    kScriptTypeR8 = 13,
    kScriptTypeString = 14,
    kScriptTypeValueType = 17,
    kScriptTypeClass = 18,
    kScriptTypeGenericInstance = 21,
    kScriptTypeSingleArray = 29,
};

// Field flags of the runtime that the selection reads.
enum ScriptFieldFlags : uint32_t
{
    kScriptFieldAccessMask = 0x7,
    kScriptFieldPublic = 0x6,
    kScriptFieldStatic = 0x10,
    kScriptFieldReadOnly = 0x20,
    kScriptFieldNotSerialized = 0x80,
};

constexpr uint32_t kScriptFieldMetaFlag = 0x800;
constexpr uint32_t kScriptBoolMetaFlag = 0x100;
constexpr uint32_t kScriptCharMetaFlag = 0x2000000;

// What the selection knows of one field.
struct ScriptFieldInfo
{
    MonoClassField* field;
    MonoClass* valueClass;
    MonoType* type;
    int32_t typeCode;
    uint32_t flags;
    const char* name;
    TransferListKey key;
    uint32_t metaFlags;
    int32_t depth;
};

// A field's command with what every field command holds (the field, its names, class, type code, offset and meta
// flags; the element members name the field's own class); the caller adds what its kind needs.
TransferCommand MakeFieldCommand(const ScriptFieldInfo& info, int32_t fieldOffset, TransferCommandExecutor executor);

// The field's bytes lie inside the object, and a managed structure has the size of the native value it is read
// as: whatever the data says, an executor never writes past the field.
bool FieldFitsKind(MonoClass* owner, const ScriptFieldInfo& info, ScriptValueKind kind, int32_t offset);

// Fills the field's information from the runtime.
ScriptFieldInfo MakeScriptFieldInfo(MonoClassField* field, TransferListKey key, int depth);

// Whether the field is serialized (sets its meta flags to 0x800 first). Reports the depth limit once per list.
bool IsSerializedScriptField(TransferCommandList& list, MonoClass* klass, int depth, ScriptFieldInfo& info,
                             const CommonScriptingClasses& common);
// True for single-dimension arrays and the core library's List`1.
bool IsArrayOrListClass(MonoClass* klass);

// The value kind of a plain field, adding its meta flags; false for fields of other kinds (reported for an
// enumeration of an unsupported base type).
bool ChooseScriptValueKind(ScriptFieldInfo& info, const CommonScriptingClasses& common, ScriptValueKind& kind);

// Appends the commands of a class for the list's mode: the callback before the fields, the base classes' fields
// (stopping at the engine's MonoBehaviour, ScriptableObject and Object), the class's own, the callback after.
void BuildTransferCommandListForKey(MonoClass* klass, TransferListKey key, TransferCommandList& list);
// The same for a class nested at this depth (a serializable class inside a field or an array).
void BuildTransferCommandListAtDepth(MonoClass* klass, int depth, TransferListKey key, TransferCommandList& list);
