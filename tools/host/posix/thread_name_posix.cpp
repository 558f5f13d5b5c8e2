#include <pthread.h>

#include <string>

#include "tool_platform.h"

namespace hostplat {

void NameThisThread(const char* name) {
  // The system keeps 15 bytes of it.
  pthread_setname_np(pthread_self(), std::string(name).substr(0, 15).c_str());
}

}  // namespace hostplat
