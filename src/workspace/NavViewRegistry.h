#pragma once

// The navigation views of the find pane (search, group by star, status, label, tag, card
// background) by their type: the find pane's container asks here for the form of a type, so the
// views register themselves and the container never knows their classes.

#include "app/AppCommonTypes.h"
#include "ui/FormBase.h"
#include "workspace/FormClassRegistry.h"

using TNavViewFormClass = TViewFormClass<TfrmWorkspaceAware>;

/// `TNavViewType` -> form class; the first registration of a type wins.
class TNavViewFormClassProvider : public TFormClassRegistry<TNavViewType, TNavViewFormClass>
{
public:
    static TNavViewFormClassProvider& GetInst();
};
