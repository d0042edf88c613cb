#pragma once

// True when a tracer (a debugger) is attached to this process.
bool IsDebuggerAttached();
