// The few socket calls whose names differ between the platforms (Windows side).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "win/wide_text.h"

namespace hostplat {

using NativeSocket = SOCKET;
inline bool ValidSocket(NativeSocket s) { return s != INVALID_SOCKET; }
inline void CloseSocket(NativeSocket s) { closesocket(s); }
inline bool StartSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
inline int LastSocketError() { return WSAGetLastError(); }
inline bool IsAddressInUse(int error) { return error == WSAEADDRINUSE || error == WSAEACCES; }
inline std::string SocketErrorText(int error) { return SystemErrorText(static_cast<DWORD>(error)); }

}  // namespace hostplat
