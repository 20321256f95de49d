#pragma once
#include <cstdint>

struct xcb_connection_t;

namespace XWindowTree {
/// Whether X window `w` lies below `top` in the window tree (not `top` itself), asked over `c`.
bool IsBelow(xcb_connection_t* c, std::uint32_t w, std::uint32_t top);
} // namespace XWindowTree
