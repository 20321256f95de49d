#pragma once

/// The project's views (outline, corkboard, navigation views, search results).
namespace Views {

/// Registers every view of this layer with the workspace's registries (left-pane views, editors,
/// sidebars, navigation views). Called once at start-up, before the first window is made; the first
/// registration of a kind wins, so calling it again changes nothing.
void RegisterViews();

} // namespace Views
