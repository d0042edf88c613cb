#include "Runtime/Foundation/Utilities/EngineVersion.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"

namespace {
const uint32_t g_EngineVersionNumber = VersionToNumber(kEngineVersionText);
} // namespace

uint32_t GetEngineVersionNumber()
{
    return g_EngineVersionNumber;
}
