#pragma once

// Records the class callbacks of the player's own classes (settings managers, time manager) beside the object
// model's; call before RegisterAllClasses.
void RegisterPlayerClassCallbacks();
