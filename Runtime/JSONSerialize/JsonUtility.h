#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/MonoTypes.h"

// The JSON text of a script object, and script objects filled from JSON text.

// Writes the object's serializable fields as JSON text, compact or indented.
void JsonWriteScriptObject(MonoObject* object, EngineString& text, bool pretty);
// A new object of the class (its default constructor run) filled from the text's length bytes, which are parsed in
// place (a zero byte follows them); null with the error text when the text does not parse or is no JSON object.
MonoObject* JsonReadNewScriptObject(char* text, size_t length, MonoClass* klass, EngineString& error);
// Fills the object from the text, parsed in place; false with the error text (the object untouched).
bool JsonReadIntoScriptObject(char* text, size_t length, MonoObject* object, EngineString& error);
