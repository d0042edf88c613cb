#pragma once

// The number of logical processors the system reports (1 when it does not say). A query installed with
// SetProcessorCountQuery answers instead; null restores the system's answer.
int GetProcessorCount();

using ProcessorCountQuery = int (*)();
void SetProcessorCountQuery(ProcessorCountQuery query);

// The processors the calling thread may run on (its CPU affinity), at least 1; the system's count when the mask
// cannot be read. Worker pools are sized by it: confined to a few cores, more workers than cores only take turns.
int GetAllowedProcessorCount();
