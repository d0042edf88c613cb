#pragma once

#include <cstdint>

class File;

constexpr uint16_t kPEMachineI386 = 0x014C;

// The machine field of an executable image's PE header (native plug-ins built for another processor are
// refused on it). 0 when the file does not open; 0 with the error "Can't find PE header for <path>" when it
// holds no PE header inside the file.
uint16_t GetPEMachineType(const char* path);
// The same over a file that is already open; the path only names it in the report.
uint16_t ReadPEMachineType(File& file, const char* path);
