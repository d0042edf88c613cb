#include "Runtime/Foundation/Threads/AtomicStack.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

AtomicStack* CreateAtomicStack()
{
    return NewWithLabel<AtomicStack>(kMemThread);
}

void DestroyAtomicStack(AtomicStack* stack)
{
    DeleteWithLabel(stack, kMemThread);
}
