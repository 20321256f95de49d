#pragma once

// The publish forms as the publish tab finds them: by the class name the application's target list
// gives each target. A form layer registers its page classes here at start-up (the first
// registration of a name wins); a target whose class is not registered shows a note in its page.

#include "workspace/FormClassRegistry.h"

class TfrmBasePublishForm;

using TPublishFormClass = TViewFormClass<TfrmBasePublishForm>;

namespace PublishForms {
/// Class name -> publish page class (UI thread).
TFormClassRegistry<QString, TPublishFormClass>& FormClasses();
/// Registers the publish tab (".Virtual_Publish"), the theme tab and the publish pages of this layer;
/// also gives the website settings' theme page its theme manager and the project tab its web
/// preview. Once at start-up, before the
/// first window.
void RegisterForms();
} // namespace PublishForms
