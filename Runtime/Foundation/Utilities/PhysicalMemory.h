#pragma once

// Total physical memory in megabytes, rounded up to whole megabytes; 0 when the system does not say.
int GetPhysicalMemoryMB();
