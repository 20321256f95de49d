#pragma once

/// The project's views (outline, corkboard, navigation views, search results).
class TdmGlobal;

namespace Views {

/// Registers every view of this layer with the workspace's registries (left-pane views, editors,
/// sidebars, navigation views). Called once at start-up, before the first window is made; the first
/// registration of a kind wins, so calling it again changes nothing.
void RegisterViews();

/// Gives the cards the program's file-type icons, drawn by the data module: a .docx, a folder, a
/// picture, a .pdf and a text each with its own, the extensions of a kind with it, anything else
/// with the unknown file's. Called once the icon font is loaded (without it, the cards keep the two
/// icons the card images draw themselves).
void RegisterCardIcons(TdmGlobal& dm);

} // namespace Views
