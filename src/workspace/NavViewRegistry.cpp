/*
 * Gives all callers one shared registry, built on first call, whatever the static-initialisation
 * order.
 */
#include "workspace/NavViewRegistry.h"

TNavViewFormClassProvider& TNavViewFormClassProvider::GetInst()
{
    static TNavViewFormClassProvider inst;
    return inst;
}
