#pragma once

// Installs what the form bases of the widget kit need from the workspace: finding the nearest
// editor container, an editor's view mode, and the workspace's event bus. The start-up calls
// Install once, together with the registration of the kinds the shell shows itself.

namespace WorkspaceHooks {
void Install();
} // namespace WorkspaceHooks
