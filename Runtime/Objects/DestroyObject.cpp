#include "Runtime/Objects/DestroyObject.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/ClassIDs.h"

namespace {

const char* const kDestroyedTwiceMessage =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kGameObjectActivatingMessage =
    "Cannot destroy GameObject while it is being activated or deactivated.";

void ReportDestroyError(const char* message, int instanceID = 0)
{
    ReportMessage(message, 0, "", __LINE__, kReportError, instanceID);
}

// Child game objects in sibling order; null for a child without one.
GameObject* ChildGameObject(const GameObject& gameObject, size_t index)
{
    Transform* transform = gameObject.QueryTransform();
    if (!transform || index >= transform->GetChildrenCount())
        return nullptr;
    return transform->GetChild(index).GetGameObjectPtr();
}

size_t ChildCount(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryTransform();
    return transform ? transform->GetChildrenCount() : 0;
}

struct HierarchyFrame
{
    GameObject* gameObject;
    size_t nextChild;
};

// Walks a hierarchy without recursion (hierarchies can be deeper than the call stack allows). enter (game
// object) answers whether to walk its children; leave (game object) runs after them. A game object whose
// children are skipped is still left.
template <typename Enter, typename Leave> void WalkHierarchy(GameObject& root, Enter enter, Leave leave)
{
    dynamic_array<HierarchyFrame> stack(kMemTempAlloc);
    if (!enter(root))
        return;
    stack.push_back(HierarchyFrame{&root, 0});
    while (!stack.empty()) {
        HierarchyFrame& top = stack.back();
        if (top.nextChild >= ChildCount(*top.gameObject)) {
            GameObject* finished = top.gameObject;
            stack.pop_back();
            leave(*finished);
            continue;
        }
        GameObject* parent = top.gameObject;
        const size_t index = top.nextChild++;
        GameObject* child = ChildGameObject(*parent, index);
        if (child && enter(*child)) {
            stack.push_back(HierarchyFrame{child, 0});
            continue;
        }
        // A skipped child may have left the list; its next sibling moved into its place.
        if (child && ChildGameObject(*parent, index) != child)
            --stack.back().nextChild;
    }
}

void DetachFromParent(GameObject& gameObject)
{
    if (Transform* transform = gameObject.QueryTransform())
        transform->RemoveFromParent(true);
}

// Told before anything leaves: the count of objects that will be queued.
int WillDestroyGameObjectHierarchy(GameObject& root)
{
    int count = 0;
    WalkHierarchy(
        root,
        [&count](GameObject& gameObject) {
            if (gameObject.IsActivating()) {
                ReportDestroyError(kGameObjectActivatingMessage, gameObject.GetInstanceID());
                return false;
            }
            gameObject.WillDestroyGameObject();
            count += static_cast<int>(gameObject.GetComponentCount()) + 1;
            return true;
        },
        [](GameObject&) {});
    return count;
}

void QueueForDeletion(DeleteBatch& batch, Object* object)
{
    if (object && object->IsPersistent())
        MakeObjectUnpersistent(object->GetInstanceID(), kDestroyFromFile);
    QueueObjectForDeletion(batch, object);
}

// Children before parents, each game object's components in list order before it. A game object being
// activated is cut loose with its whole subtree, which stays alive: queueing its children would leave freed
// transforms in its child list.
void QueueHierarchyForDeletion(GameObject& root, DeleteBatch& batch)
{
    WalkHierarchy(
        root,
        [](GameObject& gameObject) {
            if (!gameObject.IsActivating())
                return true;
            // It stays alive, so it must not keep its parent link to a game object that is going away.
            DetachFromParent(gameObject);
            if (Transform* transform = gameObject.QueryTransform())
                transform->LinkToParent(nullptr);
            ReportDestroyError(kGameObjectActivatingMessage, gameObject.GetInstanceID());
            return false;
        },
        [&batch](GameObject& gameObject) {
            for (size_t index = 0; index < gameObject.GetComponentCount(); ++index)
                if (Component* component = gameObject.GetComponentArray()[index].component)
                    QueueForDeletion(batch, component);
            QueueForDeletion(batch, &gameObject);
        });
}

void DestroyComponentWithChecks(Component& component, bool skipRemovalCheck)
{
    if (IsDerivedFrom(component, kMonoBehaviourClassID) && IsDestroyCallbackRunning(component)) {
        ReportDestroyError(kDestroyedTwiceMessage);
        return;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    if (!gameObject) {
        component.WillDestroyComponent();
        DeleteObject(&component);
        return;
    }
    const int instanceID = component.GetInstanceID();
    if (IsImmediateDestroyForbidden()) {
        ReportDestroyError("Destroying components immediately is not permitted during physics trigger/contact, "
                           "animation event callbacks or OnValidate. You must use Destroy instead.",
                           instanceID);
        return;
    }
    if (gameObject->IsDestroying()) {
        ReportDestroyError(kDestroyedTwiceMessage);
        return;
    }
    if (gameObject->IsActivating()) {
        ReportDestroyError("Cannot destroy Component while GameObject is being activated or deactivated.",
                           gameObject->GetInstanceID());
        return;
    }
    if (!skipRemovalCheck) {
        EngineString error;
        if (!CanRemoveComponent(component, &error)) {
            if (!error.empty())
                ReportDestroyError(error.c_str(), instanceID);
            return;
        }
    }
    if (component.GetClassID() == RectTransform::kClassID) {
        ReportDestroyError(
            FormatString("Can't destroy RectTransform component of '%s'. If you want to destroy the game "
                         "object, please call 'Destroy' on the game object instead. Destroying the "
                         "RectTransform component is not allowed.",
                         gameObject->GetName())
                .c_str(),
            instanceID);
        return;
    }
    if (gameObject->IsActive()) {
        component.Deactivate(kDeactivateDestroyComponent);
        if (!StillExists(instanceID, &component))
            return;
    }
    component.WillDestroyComponent();
    if (!StillExists(instanceID, &component))
        return;
    const int index = gameObject->GetComponentIndex(&component);
    if (index < 0)
        ReportDestroyError("Component Removing internal failure");
    else
        gameObject->RemoveComponentAtIndex(static_cast<size_t>(index));
    DeleteObject(&component);
}

void DestroyGameObjectWithChecks(GameObject& gameObject)
{
    if (IsImmediateDestroyForbidden()) {
        ReportDestroyError("Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                           "animation event callbacks or OnValidate. You must use Destroy instead.",
                           gameObject.GetInstanceID());
        return;
    }
    if (gameObject.IsDestroying()) {
        ReportDestroyError(kDestroyedTwiceMessage);
        return;
    }
    GameObject* parent = GetParentGameObject(gameObject);
    if (gameObject.IsActivating() || (parent && parent->IsActivating())) {
        ReportDestroyError(kGameObjectActivatingMessage, gameObject.GetInstanceID());
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}
} // namespace

void GameObject::WillDestroyGameObject()
{
    SetBeingDestroyed();
    // A component may remove others while it is told, so the length is read again at every step.
    for (size_t index = 0; index < m_Component.size(); ++index)
        if (Component* component = m_Component[index].component)
            component->WillDestroyComponent();
}

void DestroyObjectWithChecks(Object* object, bool skipRemovalCheck)
{
    if (!object)
        return;
    if (IsDerivedFrom(*object, Component::kClassID)) {
        DestroyComponentWithChecks(static_cast<Component&>(*object), skipRemovalCheck);
    } else if (IsDerivedFrom(*object, GameObject::kClassID)) {
        DestroyGameObjectWithChecks(static_cast<GameObject&>(*object));
    } else if (IsDerivedFrom(*object, kAssetBundleClassID)) {
        ReportDestroyError("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to "
                           "destroy an AssetBundle.",
                           object->GetInstanceID());
    } else {
        DeleteObject(object);
    }
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    gameObject.Deactivate(kDeactivateDestroyHierarchy);
    const int count = WillDestroyGameObjectHierarchy(gameObject);
    DetachFromParent(gameObject);
    if (count == 0)
        return;
    DeleteBatch batch = BeginDeleteBatch(count);
    QueueHierarchyForDeletion(gameObject, batch);
    SubmitDeleteBatch(batch);
}
