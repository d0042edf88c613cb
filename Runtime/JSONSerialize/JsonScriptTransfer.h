#pragma once

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/TransferCommands.h"

class JsonTransferReader;
class JsonTransferWriter;

// The JSON walk of script objects: a command list per class (the serialization callbacks around the fields, base
// classes' fields first) run against a JSON writer or reader. Nested serializable classes, arrays and lists, and
// references to engine objects are followed as the other script transfers follow them.

// Builds the class's list for writing (kJsonWriteListKey) or reading (kJsonReadListKey).
void BuildJsonWriteCommands(MonoClass* klass, TransferCommandList& list);
void BuildJsonReadCommands(MonoClass* klass, TransferCommandList& list);

// Runs a list built for this call over the managed object (a boxed struct for value types).
void TransferScriptObjectToJson(JsonTransferWriter& writer, MonoObject* object, MonoClass* klass);
void TransferScriptObjectFromJson(JsonTransferReader& reader, MonoObject* object, MonoClass* klass);

// The builders of the per-class cache for the keys 8 and 9.
void JsonWriteCommandBuilder(MonoClass* klass, TransferCommandCache& cache, bool& depthLimitReported);
void JsonReadCommandBuilder(MonoClass* klass, TransferCommandCache& cache, bool& depthLimitReported);
