#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

// Stack trace of the calling thread, one line per frame, innermost first, from the caller of this function on
// after skipping the given number of frames: "0x<address> (<module>) [<file>:<line>] <function> \n" with a source
// line, else "0x<address> (<module>) <function>\n"; code of the managed runtime shows as "Mono JIT Code" with the
// method's full name. Callers on different threads wait for one another (one walker serves all). Returns the out
// string.
EngineString& GetStackTrace(EngineString& out, int framesToSkip);
