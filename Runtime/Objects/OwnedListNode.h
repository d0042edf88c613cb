#pragma once

// The list link lives in the foundation, where links below the object model (a terrain collider's) use it too.
#include "Runtime/Foundation/Containers/OwnedListNode.h"
