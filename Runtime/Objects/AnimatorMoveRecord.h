#pragma once

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"

// What an animator applying root motion sends with "OnAnimatorMoveBuiltin" (parameter kind
// kMessageParameterAnimatorMove, by pointer): the move of this frame in world space, the new world rotation, how
// much of the vertical move gravity keeps (0 to 1), and whether a component took the move already.
struct AnimatorMoveRecord
{
    Vector3f deltaPosition;
    Quaternionf rotation = Quaternionf::Identity();
    float gravityWeight = 0.0f;
    bool applied = false;
};
