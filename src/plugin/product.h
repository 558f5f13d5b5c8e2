// The product's name and version as the host shows them.
#pragma once

inline constexpr char kProductName[] = "VORTAN Quarnel.CX";
inline constexpr char kProductVersion[] = "1.0.1";
