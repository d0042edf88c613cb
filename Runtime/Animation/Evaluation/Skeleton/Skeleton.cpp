#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"

namespace animation {
bool ValidateSkeleton(const Skeleton& skeleton)
{
    if (skeleton.m_AxesCount > 0 && skeleton.m_AxesArray.IsNull())
        return false;
    if (skeleton.m_Count == 0)
        return true;
    if (skeleton.m_Node.IsNull() || skeleton.m_ID.IsNull())
        return false;
    const Node* nodes = skeleton.m_Node.Get();
    for (uint32_t index = 0; index < skeleton.m_Count; ++index) {
        const int32_t parent = nodes[index].m_ParentId;
        const int32_t axes = nodes[index].m_AxesId;
        if (parent < -1 || (parent >= 0 && static_cast<uint32_t>(parent) >= index))
            return false;
        if (axes < -1 || (axes >= 0 && static_cast<uint32_t>(axes) >= skeleton.m_AxesCount))
            return false;
    }
    return true;
}
} // namespace animation
