#pragma once

namespace animation {
// The validators of stored records answer false and, when the caller asks, name the first field they refused.
inline bool RefuseField(const char** failedField, const char* field)
{
    if (failedField)
        *failedField = field;
    return false;
}
} // namespace animation
