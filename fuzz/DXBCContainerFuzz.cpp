// Compiled shader containers from game data: chunk lookup, the legacy-stream patch on a copy, the checksum
// check the device relies on, and interning a vertex program's input signature.
#include "Runtime/GfxDeviceD3D11/BuffersD3D11.h"
#include "Runtime/GfxDeviceD3D11/DXBCContainer.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (uint32_t code :
         {MakeDXBCFourCC('I', 'S', 'G', 'N'), MakeDXBCFourCC('S', 'H', 'D', 'R'), MakeDXBCFourCC('A', 'o', 'n', '9')})
        FindDXBCChunk(data, size, code);
    std::vector<uint8_t> copy(data, data + size);
    StripPartialPrecision(copy.data(), copy.size());
    HasValidDXBCChecksum(copy.data(), copy.size());
    InputSignatureSet signatures;
    signatures.Register(data, size);
    return 0;
}
