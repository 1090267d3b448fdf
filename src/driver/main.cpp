#include "driver/installer.h"

// Static: the state holds the 46,298-byte head copy and both screens.
static Installer state;

int main(int argc, char** argv) { return RunInstaller(state, argc, argv); }
