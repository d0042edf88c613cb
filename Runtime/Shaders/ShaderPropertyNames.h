#pragma once

#include "Runtime/Foundation/Strings/FastPropertyName.h"

#include <cstddef>

// The property-name table learns the graphics device's built-in parameter names from this area: linking the
// shader area installs them before start-up builds the table. Tests that build the table by hand call it too.
void InstallBuiltinPropertyNames();

// A script's property name (UTF-16 units, null for a null string) as a property index, -1 for null. Short
// ASCII names are interned from a stack copy; anything else goes through a UTF-8 copy.
int ScriptStringToPropertyName(const char16_t* chars, size_t length);
