#include "views/Views.h"

#include "views/GlobalSettingsTab.h"
#include "views/ProjectSettingsEditor.h"
#include "views/VersionCheckTab.h"
#include "workspace/BaseEditor.h"

namespace Views {

void RegisterViews()
{
    // Each view adds its registration here as it lands; the order does not matter, since a
    // registry keeps the first class registered for a kind.
    EditorFormRegistry::Register(EditorClassOf<TfrmGlobalSettingsTab>());
    EditorFormRegistry::Register(EditorClassOf<TfrmProjectSettingsEditor>());
    EditorFormRegistry::Register(EditorClassOf<TfrmVersionCheckTab>());
}

} // namespace Views
