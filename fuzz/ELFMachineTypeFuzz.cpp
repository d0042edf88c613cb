// File headers through the ELF machine reader: it must never read past what it was given.
#include "Runtime/Files/ELFMachineType.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint16_t machine = 0;
    if (ParseELFMachineType(data, size, machine))
        ELFMachineTypeName(machine);
    return 0;
}
