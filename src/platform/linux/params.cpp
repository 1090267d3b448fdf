// The Linux layer's parameters, counted as DOS counts them.
#include "platform/dos.h"
#include "platform/linux/host.h"

#include <unistd.h>

// Walking back from the null before the environment (host.h), the slots
// are the argv pointers, last first, until the one that holds its own
// distance: argc. The last of them, argv[0], is the program's name.
int DosParamCount() {
  int count = 0, words = 0;
  long n = 0;
  for (char** a = environ - 2; (long)*a != n; a--, n++) {
    count += words;
    words = 0;
    bool word = false;
    for (const char* p = *a; *p; p++) {
      bool blank = *p == ' ' || *p == '\t';
      if (!blank && !word) words++;
      word = !blank;
    }
  }
  return count;
}
