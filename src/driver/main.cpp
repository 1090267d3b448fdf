#include "driver/installer.h"

// Static: the state holds the 46,298-byte head copy and both screens.
static Installer state;

// The parameters are the platform layer's, kept from its start.
int main() { return RunInstaller(state); }
