#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself, since those below it are
    // open by now; dup2 covers a descriptor opened meanwhile by a thread.
    int null = open("/dev/null", O_RDWR);
    if (null < 0) return false;
    if (null != fd) {
      if (dup2(null, fd) < 0) return false;
      close(null);
    }
  }
  return true;
}
