#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>

constexpr uint16_t kELFMachineI386 = 3;
constexpr uint16_t kELFMachineX86_64 = 62;

// The e_machine field of an ELF file's header, in the byte order the header names (native plug-ins built for
// another processor are refused with it). False when the bytes are no ELF header.
bool ParseELFMachineType(const uint8_t* bytes, size_t size, uint16_t& machine);
// The same from the start of a file; false when it does not open or is no ELF file.
bool GetELFMachineType(const char* path, uint16_t& machine);
// "EM_X86_64", "EM_386", ... or "unrecognized value 0x%04x".
EngineString ELFMachineTypeName(uint16_t machine);
