#include "Runtime/Animation/Binding/TransformPathHash.h"

#include "Runtime/Foundation/Hash/CRC32.h"

#include <cstring>

uint32_t AppendPathHash(uint32_t parentState, const char* name)
{
    uint32_t state = parentState;
    if (state != kEmptyPathHashState)
        state = CRC32Update(state, "/", 1);
    return CRC32Update(state, name, std::strlen(name));
}
