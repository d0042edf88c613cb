#pragma once

#include "Runtime/Mono/TransferCommands.h"

#include <cstddef>

struct ScriptFieldInfo;

// Serializable classes and structs of the game's own assemblies inside script fields: compiled into the owner's
// flat command list as a command followed by the nested class's own commands.

// The bytes of a struct's value inside its managed form (the size less the object header); 0 when unknown.
size_t ValueTypeSize(MonoClass* klass);
// A new object of the class with its default constructor run (an exception there is logged).
MonoObject* NewConstructedObject(MonoClass* klass);
// The next count commands as a list of their own; the outer cursor moves past them.
TransferCommandCursor TakeNestedCommands(TransferRunState& state, int32_t count);
// True when a nested field (a struct's value or a class reference) at this offset lies inside the owner.
bool NestedFieldFits(MonoClass* owner, const ScriptFieldInfo& info, int32_t offset);

// True for a class with the serializable flag that is neither abstract nor an interface, from one of the script
// assemblies (never the core library).
bool IsSerializableNestedClass(MonoClass* klass);

// The view of a class field's object: a null field in a view with data gets a new constructed object, written
// into the field with store set. Without owner data the view has no object.
ScriptInstanceView GetNestedObject(MonoClass* fieldClass, int32_t fieldOffset, const ScriptInstanceView& owner,
                                   bool store);
// The view a nested command runs on: a struct in place, a class's object (made and stored when null); without
// owner data, none for a struct and a fresh unconstructed object for a class.
ScriptInstanceView GetNestedObjectView(const TransferCommandData& data, const ScriptInstanceView& owner);

template <typename Mode>
void CompileNestedClassFieldCommand(MonoClass* owner, ScriptFieldInfo& info, TransferCommandList& list);
// element: the array's element information (depth already one more than the field's); command: the array
// command, completed and appended with the element commands after it.
template <typename Mode>
void CompileNestedClassArrayCommand(ScriptFieldInfo& element, TransferCommand& command, TransferCommandList& list);
