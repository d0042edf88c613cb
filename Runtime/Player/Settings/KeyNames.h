#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <string_view>

// Key codes 0 to 569 and their names: stored axes, script calls taking key names and the configuration page use
// the names. Unnamed codes and codes out of range have the empty name.
constexpr int kKeyCodeCount = 570;

const char* KeyToString(int keyCode);
// 0 for the empty name and for names of no key; names are case-sensitive.
int StringToKey(std::string_view name);
// The map from names to codes: made by the input manager's class initialisation (or by the first lookup), freed
// by its class clean-up.
void InitializeKeyNameMap();
void CleanupKeyNameMap();
