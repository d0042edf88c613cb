#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Player/PlayerMain.h"

int main(int argc, char** argv)
{
    SetManagedRuntimeLoader(GetMonoRuntimeLoader());
    return PlayerMain(argc, argv);
}
