#pragma once

// The program's optional modules (a library with the dozen libraries it brings, wrapped in a module of
// our own and loaded on first use, so that the program starts without them). A module is looked for
// next to the program (lib/quirewright beside bin) and else in the build tree's lib/quirewright, and
// is loaded only from a file, in a folder, that no one but its owner (this user or root) can change.

#include <QString>

namespace QzModuleLoader {

/// The module's file: installed next to the program, else the build tree's.
QString ModulePath(const QString& fileName);
/// True when neither the file nor its folder can be changed by anyone but its owner (us or root).
bool SafeToLoad(const QString& path);
/// Loads the module (once; it stays loaded for the rest of the run) and finds its entry. Null, with
/// the reason in `error` (which names the module as `what`), when it cannot be had.
void* Resolve(const QString& fileName, const char* entry, const QString& what, QString& error);

} // namespace QzModuleLoader
