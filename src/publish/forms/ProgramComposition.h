#pragma once

// The program's own composition, as `main` makes it at start-up: the registrations of every layer's
// forms, views and editors over the program's host, the Word host as the application class, and what
// the program adds to its context before the controller takes it. One place, so that whatever runs
// the program (the program itself, the tests that drive it whole) joins the same pieces.

#include <memory>

class TAppContext;
class TdmGlobal;
class TWorkspaceUiApplication;

namespace ProgramComposition {
/// Once at start-up, after `host` is installed and before the first window: the forms' hooks, the
/// workspace's hooks over `host`, the Word editor's forms, every view, the publish forms, and the
/// Word host as the class of the application object.
void RegisterAll(const std::shared_ptr<TWorkspaceUiApplication>& host);
/// Once the data module is made, as late before the first window as the icon font allows: loads the
/// icon font and gives the views the icons drawn with it (the cards' file-type icons). False when
/// the font could not be loaded (the writer was told).
bool StartDataModule(TdmGlobal& dm);
/// Completes the process's context before the controller takes it: the cache of document-type
/// services, the publish parts, and publishing's link to the application object.
void CompleteContext(TAppContext& ctx);
} // namespace ProgramComposition
