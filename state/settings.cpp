// The start-up settings shared by the host and the natives, with their defaults.
#include "state/settings.h"

int g_mainWinWidth = 160;
int g_mainWinHeight = 160;
int nGetVMIsColor = 1;
int nExitCode = 0;
