#pragma once

class Object;

// Destroys an object the scene manager lets go of: a game object with its whole hierarchy, any other object
// by itself. Main thread only.
void DestroySceneObject(Object& object);
