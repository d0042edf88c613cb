#include "Runtime/Animation/Assets/CompressedRotationCurves.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <string>

void CompressRotationCurve(const QuaternionCurve& curve, CompressedAnimationCurve& compressed)
{
    compressed.CompressQuaternionCurve(curve.curve);
    compressed.m_Path = curve.path;
}

bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, QuaternionCurve& curve)
{
    if (const char* fault = compressed.FindFault()) {
        const std::string message = std::string("Compressed rotation curve '") + compressed.m_Path.c_str() +
                                    "' cannot be read: " + fault;
        ORBEL_ERROR(message.c_str());
        return false;
    }
    compressed.DecompressQuaternionCurve(curve.curve);
    curve.path = compressed.m_Path;
    return true;
}
