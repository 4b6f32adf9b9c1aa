// ZuvoEngine: the control panel of the message engine.
#include "PanelStart.h"

int main(int argc, char** argv)
{
    return PanelMain(argc, argv);
}
