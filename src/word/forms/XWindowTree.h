#pragma once
#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace XWindowTree {
/// Whether X window `w` lies below `top` in the window tree (not `top` itself), asked over `c`.
bool IsBelow(xcb_connection_t* c, std::uint32_t w, std::uint32_t top);
/// Whether a window above `w` in the window tree (not `w` itself) is one `isIt` names, asked over `c`.
bool HasAncestor(xcb_connection_t* c, std::uint32_t w, const std::function<bool(std::uint32_t)>& isIt);
} // namespace XWindowTree
