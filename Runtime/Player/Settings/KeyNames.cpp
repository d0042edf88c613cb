#include "Runtime/Player/Settings/KeyNames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {
const char* const kModifierAndSystemKeys[] = {
    "numlock",      "caps lock", "scroll lock", "right shift", "left shift",  "right ctrl", "left ctrl", "right alt",
    "left alt",     "right cmd", "left cmd",    "left super",  "right super", "alt gr",     "compose",   "help",
    "print screen", "sys req",   "break",       "menu",        "power",       "euro",       "undo"};
const char* const kKeypadKeys[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"};
const char* const kNavigationKeys[] = {"up", "down", "right", "left", "insert", "home", "end", "page up", "page down"};

std::array<std::string, kKeyCodeCount> BuildKeyNames()
{
    std::array<std::string, kKeyCodeCount> names;
    names[8] = "backspace";
    names[9] = "tab";
    names[12] = "clear";
    names[13] = "return";
    names[19] = "pause";
    names[27] = "escape";
    names[32] = "space";
    for (int code = 33; code <= 64; ++code)
        if (code != 37)
            names[code] = std::string(1, static_cast<char>(code));
    for (int code = 91; code <= 122; ++code)
        names[code] = std::string(1, static_cast<char>(code));
    names[127] = "delete";
    for (int code = 160; code <= 255; ++code)
        names[code] = "world " + std::to_string(code - 160);
    for (int code = 256; code <= 265; ++code)
        names[code] = "[" + std::to_string(code - 256) + "]";
    for (int index = 0; index < 7; ++index)
        names[266 + index] = kKeypadKeys[index];
    for (int index = 0; index < 9; ++index)
        names[273 + index] = kNavigationKeys[index];
    for (int code = 282; code <= 296; ++code)
        names[code] = "f" + std::to_string(code - 281);
    for (int index = 0; index < 23; ++index)
        names[300 + index] = kModifierAndSystemKeys[index];
    for (int code = 323; code <= 329; ++code)
        names[code] = "mouse " + std::to_string(code - 323);
    for (int code = 330; code <= 349; ++code)
        names[code] = "joystick button " + std::to_string(code - 330);
    for (int code = 350; code < kKeyCodeCount; ++code)
        names[code] =
            "joystick " + std::to_string((code - 350) / 20 + 1) + " button " + std::to_string((code - 350) % 20);
    return names;
}

const std::array<std::string, kKeyCodeCount>& KeyNames()
{
    static const std::array<std::string, kKeyCodeCount> names = BuildKeyNames();
    return names;
}

using KeyNameEntries = std::vector<std::pair<std::string_view, int>>;

// Named codes sorted by name, for the lookups by name; made by the input manager's class initialisation.
KeyNameEntries* g_KeyNameMap = nullptr;

const KeyNameEntries& KeyNameMap()
{
    if (!g_KeyNameMap)
        InitializeKeyNameMap();
    return *g_KeyNameMap;
}
} // namespace

const char* KeyToString(int keyCode)
{
    return keyCode >= 0 && keyCode < kKeyCodeCount ? KeyNames()[keyCode].c_str() : "";
}

int StringToKey(std::string_view name)
{
    if (name.empty())
        return 0;
    const auto& map = KeyNameMap();
    auto found = std::lower_bound(
        map.begin(), map.end(), name,
        [](const std::pair<std::string_view, int>& entry, std::string_view key) { return entry.first < key; });
    return found != map.end() && found->first == name ? found->second : 0;
}

void InitializeKeyNameMap()
{
    if (g_KeyNameMap)
        return;
    g_KeyNameMap = new KeyNameEntries();
    for (int code = 0; code < kKeyCodeCount; ++code)
        if (!KeyNames()[code].empty())
            g_KeyNameMap->emplace_back(KeyNames()[code], code);
    std::sort(g_KeyNameMap->begin(), g_KeyNameMap->end());
}

void CleanupKeyNameMap()
{
    delete g_KeyNameMap;
    g_KeyNameMap = nullptr;
}
