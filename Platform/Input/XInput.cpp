#include "Platform/Input/XInput.h"

#include "Platform/Win32/ErrorCodes.h"
#include "Platform/Win32/Window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

struct XInputLibrary
{
    std::string name;
    bool exportsGetState = true;
};

namespace {
struct XInputTable
{
    bool scripted = false;
    std::vector<XInputLibraryEntry> entries;
    std::map<std::string, int> loads;
    std::array<XInputPad, XUSER_MAX_COUNT> pads{};
    uint32_t packet = 0;
};

// Kept to the end of the process: exit handlers free the pads after static destructors have run.
XInputTable& Libraries()
{
    static auto* table = new XInputTable();
    return *table;
}

// The library the name loads, compared without case as the system does; null when none.
const XInputLibraryEntry* FindLibrary(const std::string& name)
{
    XInputTable& table = Libraries();
    const auto sameName = [&name](const XInputLibraryEntry& entry) {
        return std::equal(entry.name.begin(), entry.name.end(), name.begin(), name.end(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    };
    if (table.scripted) {
        auto found = std::find_if(table.entries.begin(), table.entries.end(), sameName);
        return found == table.entries.end() ? nullptr : &*found;
    }
    // XInput 1.3 comes with the game-controller subsystem.
    static const XInputLibraryEntry s_Default{"xinput1_3.dll", true};
    return SDL_WasInit(SDL_INIT_GAMECONTROLLER) && sameName(s_Default) ? &s_Default : nullptr;
}
} // namespace

XInputModule LoadXInputLibrary(const char* name)
{
    const std::string wanted = name ? name : "";
    ++Libraries().loads[wanted];
    const XInputLibraryEntry* entry = FindLibrary(wanted);
    if (!entry) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return new XInputLibrary{entry->name, entry->exportsGetState};
}

void* GetXInputProcAddress(XInputModule module, const char* name)
{
    if (!module || !name || std::string(name) != "XInputGetState" || !module->exportsGetState)
        return nullptr;
    return reinterpret_cast<void*>(&XInputGetState);
}

void FreeXInputLibrary(XInputModule module)
{
    delete module;
}

uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE* state)
{
    if (userIndex >= XUSER_MAX_COUNT || !Libraries().pads[userIndex].connected)
        return static_cast<uint32_t>(ERROR_DEVICE_NOT_CONNECTED);
    if (state) {
        const XInputPad& pad = Libraries().pads[userIndex];
        *state = XINPUT_STATE();
        state->dwPacketNumber = ++Libraries().packet;
        state->Gamepad.bLeftTrigger = pad.leftTrigger;
        state->Gamepad.bRightTrigger = pad.rightTrigger;
    }
    return static_cast<uint32_t>(ERROR_SUCCESS);
}

void SetXInputLibraryTable(const std::vector<XInputLibraryEntry>& table)
{
    Libraries().scripted = true;
    Libraries().entries = table;
    Libraries().loads.clear();
}

void ResetXInputLibraryTable()
{
    Libraries().scripted = false;
    Libraries().entries.clear();
    Libraries().loads.clear();
}

int GetXInputLoadCount(const char* name)
{
    auto found = Libraries().loads.find(name ? name : "");
    return found == Libraries().loads.end() ? 0 : found->second;
}

void SetXInputPad(uint32_t userIndex, const XInputPad& pad)
{
    if (userIndex < XUSER_MAX_COUNT)
        Libraries().pads[userIndex] = pad;
}

XInputPad GetXInputPad(uint32_t userIndex)
{
    return userIndex < XUSER_MAX_COUNT ? Libraries().pads[userIndex] : XInputPad();
}

int FindUnusedXInputPad()
{
    for (uint32_t index = 0; index < XUSER_MAX_COUNT; ++index)
        if (!Libraries().pads[index].connected)
            return static_cast<int>(index);
    return -1;
}

void ResetXInputPads()
{
    Libraries().pads = {};
}
