#pragma once

class GameObject;
class Object;

// Destroys at once, or reports why not (every refusal is an error report and changes nothing). Components go
// alone, after the removal check unless skipped; game objects take their whole hierarchy along. Null is
// ignored.
void DestroyObjectWithChecks(Object* object, bool skipRemovalCheck = false);

// Deactivates the hierarchy, tells every game object and component, detaches the root from its parent and
// hands everything to the deletion batches: deepest descendants first, each game object's components in list
// order before it. When this returns, no object of the hierarchy is found by instance ID.
void DestroyGameObjectHierarchy(GameObject& gameObject);
