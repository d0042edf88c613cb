#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

// Native stack trace of the calling thread, one line per frame ("0x<address> (<module>) <symbol>\n"),
// innermost first, without this function's own frame and the given number of further inner frames. Callers on
// different threads wait for one another. Returns the out string.
EngineString& GetStackTrace(EngineString& out, int framesToSkip);
