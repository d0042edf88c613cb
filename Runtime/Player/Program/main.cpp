#include "Runtime/Player/PlayerMain.h"

int main(int argc, char** argv)
{
    return PlayerMain(argc, argv);
}
