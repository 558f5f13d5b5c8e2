// The few socket calls whose names differ between the platforms (POSIX side).
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace hostplat {

using NativeSocket = int;
inline bool ValidSocket(NativeSocket s) { return s >= 0; }
inline void CloseSocket(NativeSocket s) { close(s); }
inline bool StartSockets() { return true; }
inline int LastSocketError() { return errno; }
inline bool IsAddressInUse(int error) { return error == EADDRINUSE; }
inline std::string SocketErrorText(int error) { return std::strerror(error); }

}  // namespace hostplat
