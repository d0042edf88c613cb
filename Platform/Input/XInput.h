#pragma once

#include <cstdint>
#include <string>
#include <vector>

// XInput as a library loaded at run time, and its state call. The stand-in's library table says which library
// names load and whether they export the state function; by default "xinput1_3.dll" loads (with the function)
// while SDL2's game-controller subsystem runs, and nothing else does. Libraries are never looked up on disk.
// The four user indices are served by the XInput pads of the stand-in: the game controllers SDL2 attached, or
// pads a test sets. Main thread only.

struct XINPUT_GAMEPAD
{
    uint16_t wButtons = 0;
    uint8_t bLeftTrigger = 0;
    uint8_t bRightTrigger = 0;
    int16_t sThumbLX = 0;
    int16_t sThumbLY = 0;
    int16_t sThumbRX = 0;
    int16_t sThumbRY = 0;
};

struct XINPUT_STATE
{
    uint32_t dwPacketNumber = 0;
    XINPUT_GAMEPAD Gamepad;
};

constexpr uint32_t XUSER_MAX_COUNT = 4;

using XInputModule = struct XInputLibrary*;
using XInputGetStateFunction = uint32_t (*)(uint32_t userIndex, XINPUT_STATE* state);

// Null when the name does not load (the last error is ERROR_FILE_NOT_FOUND then).
XInputModule LoadXInputLibrary(const char* name);
// "XInputGetState" of a loaded library, or null.
void* GetXInputProcAddress(XInputModule module, const char* name);
void FreeXInputLibrary(XInputModule module);

// The state call the library exports: ERROR_SUCCESS with the pad's state, ERROR_DEVICE_NOT_CONNECTED for an
// index without a pad (or out of range).
uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE* state);

// Tests: the library table (a name loads when listed; exportsGetState says whether it has the function), and back
// to the default table.
struct XInputLibraryEntry
{
    std::string name;
    bool exportsGetState = true;
};
void SetXInputLibraryTable(const std::vector<XInputLibraryEntry>& table);
void ResetXInputLibraryTable();
// How many loads of each name were asked for since the table was last set (tests).
int GetXInputLoadCount(const char* name);

// The pads behind the user indices. A connected pad answers the state call with its triggers.
struct XInputPad
{
    bool connected = false;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
};
void SetXInputPad(uint32_t userIndex, const XInputPad& pad);
XInputPad GetXInputPad(uint32_t userIndex);
// The lowest user index without a pad, or -1 when all four are taken.
int FindUnusedXInputPad();
void ResetXInputPads();
