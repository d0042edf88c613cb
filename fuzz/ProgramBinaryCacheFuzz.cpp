// The program-binary cache's files through its readers: a "version" key and a program file are user-writable
// bytes that decide whether a binary reaches the driver, so a reader must never read past them and must only
// accept a binary in a listed format, after its header and within the size cap.
#include "Runtime/GfxDevice/GLES/ProgramBinaryCacheGLES.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    static const ProgramBinaryCacheKey key = ComputeProgramBinaryCacheKey(kDefaultOperatingSystemName);
    IsProgramBinaryCacheKeyCurrent(bytes, key);

    // Mesa's format and two others, as a context might list them.
    static const GLint formats[] = {0x875F, 1, 0x7FFFFFFF};
    const ProgramBinaryRecord record = ParseProgramBinaryFile(bytes, formats);
    if (record.result == ProgramBinaryResult::kAccepted) {
        const bool listed = record.format == 0x875Fu || record.format == 1u || record.format == 0x7FFFFFFFu;
        if (!listed || record.binary.empty() || record.binary.data() != data + kProgramBinaryHeaderSize ||
            record.binary.size() != size - kProgramBinaryHeaderSize || size > kMaxProgramBinaryFileSize)
            std::abort();
    }
    return 0;
}
