// UTF-8 and Windows wide text, and the system's text for an error code.
#pragma once

#include <windows.h>

#include <string>

namespace hostplat {

std::wstring Wide(const std::string& text);
// `length` -1: up to the terminating NUL.
std::string Narrow(const wchar_t* text, int length);
std::string SystemErrorText(DWORD code);

}  // namespace hostplat
