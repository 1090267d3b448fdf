// The Linux layer's parameters, counted as DOS counts them.
#include "platform/dos.h"
#include "platform/linux/host.h"

#include <unistd.h>

// Walking back from the null before the environment (host.h), the first
// slot that holds its own distance is argc: the others are addresses.
int DosParamCount() {
  char** env = environ;
  long n = 0;
  while ((long)env[-2 - n] != n) n++;
  int count = 0;
  for (char** a = env - n; a < env - 1; a++) {
    bool word = false;
    for (const char* p = *a; *p; p++) {
      bool blank = *p == ' ' || *p == '\t';
      if (!blank && !word) count++;
      word = !blank;
    }
  }
  return count;
}
