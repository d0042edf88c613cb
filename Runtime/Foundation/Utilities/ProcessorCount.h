#pragma once

// The number of logical processors the system reports (1 when it does not say). A query installed with
// SetProcessorCountQuery answers instead; null restores the system's answer.
int GetProcessorCount();

using ProcessorCountQuery = int (*)();
void SetProcessorCountQuery(ProcessorCountQuery query);
