#pragma once

#include "Platform/PeerLayer/BitStream.h"

// Text in a bit stream: a 32-bit byte count in network order, then the UTF-8 bytes. The peer layer sends no
// tables, so the language number only keeps the calling shape.
class StringCompressor
{
public:
    static StringCompressor& Instance();

    // Writes at most maxCharsToWrite - 1 bytes of the zero-terminated input, cut back to a whole UTF-8
    // character so that a long text never arrives broken.
    void EncodeString(const char* input, int maxCharsToWrite, BitStream* output, int languageID = 0);
    // Reads one text into output (zero-terminated). False when the stream ends early or the count does not fit
    // maxCharsToWrite - 1 bytes; output then holds an empty text.
    bool DecodeString(char* output, int maxCharsToWrite, BitStream* input, int languageID = 0);
};
