// The widget kit's UI theme and form-class registry, handed to the application object.
#include "app/forms/AppForms.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "ui/BaseAppListViewFormU.h"
#include "ui/QzChromePanel.h"
#include "ui/QzFormClassProvider.h"

namespace AppForms {

void InstallUiProviders()
{
    TAppUiProviderHooks hooks;
    hooks.MakeUiThemeProvider = [] {
        return std::shared_ptr<IQzUiThemeProvider>(std::make_shared<TWinLightUiThemeProvider>());
    };
    hooks.FormClassProvider = [] { return &TQzFormClassProvider::GetInst(); };
    TBaseAppImpl::SetUiProviderHooks(std::move(hooks));
}

} // namespace AppForms
