#include "views/Views.h"

namespace Views {

void RegisterViews()
{
    // Each view adds its registration here as it lands; the order does not matter, since a
    // registry keeps the first class registered for a kind.
}

} // namespace Views
