#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/Objects/ClassRegistry.h"

void CGProgram::RegisterClass()
{
    RegisterDerivedClass<CGProgram, TextAsset>("CGProgram", false);
}
