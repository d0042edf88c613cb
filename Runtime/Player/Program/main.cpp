#include "Runtime/Player/CHeapSettings.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Program/DialogPainting.h"
#include "Runtime/Player/Program/EngineGlue.h"

int main(int argc, char** argv)
{
    ConfigurePlayerCHeap();
    InstallPlayerEngineServices();
    InstallDialogPainter();
    return PlayerMain(argc, argv);
}
