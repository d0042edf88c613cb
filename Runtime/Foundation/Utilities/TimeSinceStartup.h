#pragma once

// Seconds since the first call in this process (that call returns 0). Safe from any thread without a lock.
double GetTimeSinceStartup();
