// The Linux layer's time zone: DOS time stamps are local time.
#pragma once
#include <stdint.h>

// Seconds east of UTC at time t, from the zone file the C library would
// read ($TZ naming a zone, else /etc/localtime). Read here because the
// library's own loader allocates. False when there is no readable file.
bool ZoneOffset(int64_t t, int32_t& offset);
