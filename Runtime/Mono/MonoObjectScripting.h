#pragma once

// The runtime's answers to the object model's scripting questions. Class queries come from the class map; the
// script-instance queries answer "no script" until script instances exist. Installed while the runtime runs.
void InstallMonoObjectScripting();
void RemoveMonoObjectScripting();
