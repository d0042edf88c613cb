#include "Runtime/Files/ELFMachineType.h"

#include "Runtime/Files/File.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

namespace {
constexpr uint8_t kMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr size_t kClassOffset = 4;
constexpr size_t kDataOffset = 5;
constexpr size_t kMachineOffset = 18;
constexpr size_t kHeaderPrefix = kMachineOffset + 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint8_t kBigEndian = 2;

struct MachineName
{
    uint16_t machine;
    const char* name;
};
constexpr MachineName kMachineNames[] = {
    {0, "EM_NONE"},     {2, "EM_SPARC"},    {3, "EM_386"},    {8, "EM_MIPS"},      {20, "EM_PPC"},
    {21, "EM_PPC64"},   {22, "EM_S390"},    {40, "EM_ARM"},   {50, "EM_IA_64"},    {62, "EM_X86_64"},
    {183, "EM_AARCH64"}, {243, "EM_RISCV"},
};
} // namespace

bool ParseELFMachineType(const uint8_t* bytes, size_t size, uint16_t& machine)
{
    if (!bytes || size < kHeaderPrefix)
        return false;
    for (size_t i = 0; i < sizeof(kMagic); ++i) {
        if (bytes[i] != kMagic[i])
            return false;
    }
    if (bytes[kClassOffset] != 1 && bytes[kClassOffset] != 2)
        return false;
    const uint8_t low = bytes[kMachineOffset], high = bytes[kMachineOffset + 1];
    if (bytes[kDataOffset] == kLittleEndian)
        machine = static_cast<uint16_t>(low | high << 8);
    else if (bytes[kDataOffset] == kBigEndian)
        machine = static_cast<uint16_t>(high | low << 8);
    else
        return false;
    return true;
}

bool GetELFMachineType(const char* path, uint16_t& machine)
{
    File file;
    if (!path || !file.Open(path, kFileOpenRead))
        return false;
    uint8_t header[kHeaderPrefix];
    const uint64_t read = file.ReadAt(0, sizeof(header), header);
    file.Close();
    return ParseELFMachineType(header, static_cast<size_t>(read), machine);
}

EngineString ELFMachineTypeName(uint16_t machine)
{
    for (const MachineName& entry : kMachineNames) {
        if (entry.machine == machine)
            return entry.name;
    }
    return FormatString("unrecognized value 0x%04x", machine);
}
