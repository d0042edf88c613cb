#pragma once

#include <climits>
#include <cmath>

// Float to int toward zero for values that may be anything (materials, scripts, shader text): out-of-range
// values saturate and NaN gives 0 instead of an undefined conversion.
inline int TruncateFloatToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}
