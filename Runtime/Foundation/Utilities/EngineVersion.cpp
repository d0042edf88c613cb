#include "Runtime/Foundation/Utilities/EngineVersion.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"

uint32_t GetEngineVersionNumber()
{
    // Made on first use, so that static initialisers of other files read it converted too.
    static const uint32_t s_Number = VersionToNumber(kEngineVersionText);
    return s_Number;
}

namespace {
// Converted during static initialisation, like the engine's other constants.
const uint32_t g_ConvertedAtStart = GetEngineVersionNumber();
} // namespace
