#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Program/EngineGlue.h"

int main(int argc, char** argv)
{
    InstallPlayerEngineServices();
    return PlayerMain(argc, argv);
}
