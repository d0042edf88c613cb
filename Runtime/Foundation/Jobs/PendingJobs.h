#pragma once

// For a thread that waits on work it handed to the jobs: runs one pending job; false when none was ready.
bool ExecutePendingJob();
