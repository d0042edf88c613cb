#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"

#include <algorithm>

namespace {
bool IsTransformTypeClass(int classID)
{
    return classID == Transform::kClassID || classID == RectTransform::kClassID;
}

void DeleteMergedTransform(Transform& transform)
{
    transform.SetGameObjectInternal(nullptr);
    DeleteObject(&transform);
}
} // namespace

void MoveTransformState(Transform& source, Transform& destination, bool copyPose)
{
    const Vector3f position = source.m_LocalPosition;
    const Quaternionf rotation = source.m_LocalRotation;
    const Vector3f scale = source.m_LocalScale;
    destination.m_HasTransformChangedListener = source.m_HasTransformChangedListener;

    // Loaded data can put the two in one line of the hierarchy: no link may make the destination its own
    // ancestor.
    if (Transform* parent = source.m_Father) {
        source.m_Father = nullptr;
        auto slot = std::find(parent->m_Children.begin(), parent->m_Children.end(), &source);
        if (slot != parent->m_Children.end()) {
            if (!destination.m_Father && !parent->IsChildOf(destination)) {
                destination.LeaveSceneRoots();
                *slot = &destination;
                destination.m_Father = parent;
            } else {
                parent->RemoveChild(&source);
            }
        }
    }

    dynamic_array<Transform*>& children = destination.m_Children;
    for (Transform* child : source.m_Children) {
        if (!child)
            continue;
        // The destination itself or one of its ancestors cannot go below it: it is left as a root.
        if (destination.IsChildOf(*child)) {
            if (child->m_Father == &source)
                child->m_Father = nullptr;
            continue;
        }
        child->m_Father = &destination;
        if (std::find(children.begin(), children.end(), child) == children.end())
            children.push_back(child);
    }
    source.m_Children.clear_dealloc();

    if (copyPose) {
        destination.AddPendingChanges(kPositionChanged);
        destination.m_LocalPosition = position;
        if (IsDerivedFrom(destination, RectTransform::kClassID))
            static_cast<RectTransform&>(destination).SetAnchoredPosition(Vector2f(position.x, position.y));
        destination.AddPendingChanges(kRotationChanged | kScaleChanged);
        destination.m_LocalRotation = rotation;
        destination.m_LocalScale = scale;
        destination.UpdateScaleKind();
    }
    // Nothing is announced, but cached matrices of the new subtree must not survive the move.
    destination.InvalidateCachesRecursively();
}

int GameObject::EnsureUniqueTransform(bool preferTransform, bool alsoOnPersistent)
{
    Transform* kept = nullptr;
    size_t keptIndex = 0;
    bool merged = false;
    int count = 0;
    for (size_t index = 0; index < m_Component.size(); ++index) {
        const ComponentPair pair = m_Component[index];
        if (!pair.component || !IsTransformTypeClass(pair.classID))
            continue;
        ++count;
        Transform* current = static_cast<Transform*>(pair.component);
        if (!kept) {
            kept = current;
            keptIndex = index;
            continue;
        }
        if (!alsoOnPersistent && IsPersistent())
            return count;
        if (merged || pair.classID == m_Component[keptIndex].classID) {
            MoveTransformState(*current, *kept, false);
            m_Component.erase(m_Component.begin() + index--);
            DeleteMergedTransform(*current);
        } else if (!preferTransform && m_Component[keptIndex].classID == RectTransform::kClassID) {
            MoveTransformState(*current, *kept, true);
            m_Component.erase(m_Component.begin() + index--);
            DeleteMergedTransform(*current);
            merged = true;
        } else {
            MoveTransformState(*kept, *current, true);
            m_Component.erase(m_Component.begin() + keptIndex);
            DeleteMergedTransform(*kept);
            kept = current;
            keptIndex = --index;
            merged = true;
        }
    }

    if (!kept) {
        ReportMessage("Transform component could not be found on game object. Adding one!", 0, "", __LINE__,
                      kReportError, GetInstanceID());
        Component* added = AddComponentUncheckedForClass(*this, Transform::kClassID, nullptr, nullptr);
        const int addedIndex = added ? GetComponentIndex(added) : -1;
        if (addedIndex < 0)
            return count;
        kept = static_cast<Transform*>(added);
        keptIndex = static_cast<size_t>(addedIndex);
    }
    if (keptIndex != 0)
        std::rotate(m_Component.begin(), m_Component.begin() + keptIndex, m_Component.begin() + keptIndex + 1);
    ComputeSupportedMessages();
    return count;
}
