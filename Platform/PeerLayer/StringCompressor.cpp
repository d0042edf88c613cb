#include "Platform/PeerLayer/StringCompressor.h"

StringCompressor& StringCompressor::Instance()
{
    static StringCompressor instance;
    return instance;
}

void StringCompressor::EncodeString(const char* input, int maxCharsToWrite, BitStream* output, int)
{
    if (output == nullptr || maxCharsToWrite <= 0)
        return;
    size_t count = input == nullptr ? 0 : std::strlen(input);
    const size_t limit = static_cast<size_t>(maxCharsToWrite - 1);
    if (count > limit) {
        count = limit;
        // Step back over continuation bytes so the cut falls before a character's lead byte.
        while (count > 0 && (static_cast<uint8_t>(input[count]) & 0xC0) == 0x80)
            --count;
    }
    output->Write(static_cast<uint32_t>(count));
    output->WriteBytes(input, count);
}

bool StringCompressor::DecodeString(char* output, int maxCharsToWrite, BitStream* input, int)
{
    if (output == nullptr || maxCharsToWrite <= 0)
        return false;
    output[0] = 0;
    uint32_t count = 0;
    if (input == nullptr || !input->Read(count))
        return false;
    if (count > static_cast<uint32_t>(maxCharsToWrite - 1) || !input->ReadBytes(output, count)) {
        output[0] = 0;
        return false;
    }
    output[count] = 0;
    return true;
}
