#pragma once

// The HTML snippet builders (TQzHtmlUtils) are in the foundation, where the layers without widgets
// reach them too; the kit defines their one widget member, ScrollToBottom.

#include "foundation/QzHtmlUtils.h"
#include "ui/QzTaggedText.h" // the colour names and helpers the kit adds
