#include "Runtime/Files/PEMachineType.h"

#include "Runtime/Files/File.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

namespace {
constexpr uint64_t kHeaderOffsetPosition = 0x3C;
constexpr uint8_t kSignature[4] = {'P', 'E', 0, 0};
constexpr uint64_t kSignatureAndMachineSize = sizeof(kSignature) + sizeof(uint16_t);

bool ReadExactly(File& file, uint64_t position, uint64_t size, uint8_t* buffer)
{
    return file.ReadAt(position, size, buffer) == size;
}

// The offset comes from the file: it is checked against the size before anything is read there.
bool FindMachineField(File& file, uint16_t& machine)
{
    uint64_t size = file.GetSize();
    uint8_t offsetBytes[4];
    if (size < kHeaderOffsetPosition + sizeof(offsetBytes) ||
        !ReadExactly(file, kHeaderOffsetPosition, sizeof(offsetBytes), offsetBytes))
        return false;
    uint64_t offset = static_cast<uint64_t>(offsetBytes[0]) | static_cast<uint64_t>(offsetBytes[1]) << 8 |
                      static_cast<uint64_t>(offsetBytes[2]) << 16 | static_cast<uint64_t>(offsetBytes[3]) << 24;
    if (offset > size || size - offset < kSignatureAndMachineSize)
        return false;
    uint8_t header[kSignatureAndMachineSize];
    if (!ReadExactly(file, offset, sizeof(header), header))
        return false;
    for (size_t i = 0; i < sizeof(kSignature); ++i) {
        if (header[i] != kSignature[i])
            return false;
    }
    machine = static_cast<uint16_t>(header[4] | header[5] << 8);
    return true;
}
} // namespace

uint16_t ReadPEMachineType(File& file, const char* path)
{
    uint16_t machine = 0;
    if (!FindMachineField(file, machine)) {
        ReportMessage(FormatString("Can't find PE header for %s", path ? path : "").c_str(), 0, "", __LINE__,
                      kReportError);
        return 0;
    }
    return machine;
}

uint16_t GetPEMachineType(const char* path)
{
    File file;
    if (!file.Open(path, kFileOpenRead))
        return 0;
    uint16_t machine = ReadPEMachineType(file, path);
    file.Close();
    return machine;
}
