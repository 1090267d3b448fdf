// A program that only starts and exits, built and linked as the installer
// is: the C library's own start-up allocations, against which the
// installer's are counted.
int main() { return 0; }
