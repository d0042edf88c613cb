#pragma once

// Registers the navigation classes with the object model (the player's and the data writer's start-up).
void RegisterNavigationClassCallbacks();
