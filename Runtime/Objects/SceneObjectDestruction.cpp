#include "Runtime/Objects/SceneObjectDestruction.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

namespace {
// Every game object below the root, the root first.
void CollectHierarchy(GameObject& root, dynamic_array<GameObject*>& gameObjects)
{
    gameObjects.push_back(&root);
    for (size_t index = 0; index < gameObjects.size(); ++index) {
        Transform* transform = gameObjects[index]->QueryTransform();
        if (!transform)
            continue;
        for (size_t child = 0; child < transform->GetChildrenCount(); ++child)
            if (GameObject* childObject = transform->GetChild(child).GetGameObjectPtr())
                gameObjects.push_back(childObject);
    }
}

void DestroyGameObjectHierarchy(GameObject& root)
{
    root.Deactivate(kDeactivateDestroyHierarchy);
    dynamic_array<GameObject*> gameObjects(kMemTempAlloc);
    CollectHierarchy(root, gameObjects);
    for (GameObject* gameObject : gameObjects)
        gameObject->SetBeingDestroyed();
    for (GameObject* gameObject : gameObjects) {
        for (const GameObject::ComponentPair& pair : gameObject->GetComponentArray())
            DeleteObject(pair.component);
        DeleteObject(gameObject);
    }
}
} // namespace

void DestroySceneObject(Object& object)
{
    if (IsDerivedFrom(object, GameObject::kClassID))
        DestroyGameObjectHierarchy(static_cast<GameObject&>(object));
    else
        DeleteObject(&object);
}
