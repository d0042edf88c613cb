#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

class GameObject;
class Object;
class Component;

// New game objects from engine code and from scripts, primitives, tag searches and the texts that name objects.

// A reset game object named and woken with mode 4, activated, then given the named components (ended by null);
// a name that fails is reported and the rest are still added.
GameObject* CreateGameObjectWithComponents(const char* name, const char* firstComponent, ...) __attribute__((sentinel));
// As above, with the hide flags set before the reset and activation only when asked (components added to an
// inactive object are woken with mode 0).
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* firstComponent,
                                          ...) __attribute__((sentinel));
// The native side of a script's game-object constructor: null gives "New Game Object"; one Transform.
GameObject* CreateGameObjectFromScript(const char* name);

enum PrimitiveType : int
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};
// Types 0 to 5; null for any other number. Classes that are not registered are reported and left out.
// What the renderer classes add to a new primitive (its material); installed while they are initialised.
using PrimitiveSetupFunction = void (*)(GameObject& gameObject, int type);
void SetPrimitiveSetupFunction(PrimitiveSetupFunction function);
GameObject* CreatePrimitive(int type);
GameObject* CreatePrimitiveNamed(const char* name, int type);

// Active game objects with the tag, in the order of the tagged list; tag 0 never matches.
GameObject* FindGameObjectWithTag(int tag);
void FindGameObjectsWithTag(int tag, dynamic_array<GameObject*>& output);
// The first enabled camera (class 20 exactly) among the game objects tagged "MainCamera".
Component* FindMainCamera();

// Names from the root down to the object's game object, joined by "/"; empty for anything else.
EngineString GetGameObjectPath(const Object* object);
// "Scene hierarchy path \"<path>\"", or empty without a path.
EngineString GetSceneHierarchyPathText(const Object* object);
// "<name> (OrbelEngine.<class>)", the script class's full name for a script component; "null" for null.
EngineString ObjectToString(const Object* object);

// Once per process, when ORBEL_GIVE_CHANCE_TO_ATTACH_DEBUGGER is set: the prompt goes to standard error, and
// only an interactive player (not batch mode, a terminal on standard input) waits for a line.
void GiveChanceToAttachDebugger();
