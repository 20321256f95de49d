#pragma once

// The program's optional modules (a library with the dozen libraries it brings, wrapped in a module of
// our own and loaded on first use, so that the program starts without them). A module is looked for
// next to the program (lib/quirewright beside bin) and else in the build tree's lib/quirewright, and
// is loaded only from a file, in a folder, that no one but its owner (this user or root) can change.

#include <QString>

#include <string>

namespace QzModuleLoader {

/// The module's file: installed next to the program, else the build tree's.
QString ModulePath(const QString& fileName);
/// True when neither the file nor its folder can be changed by anyone but its owner (us or root).
bool SafeToLoad(const QString& path);
/// Loads the module (once; it stays loaded for the rest of the run) and finds its entry. Null, with
/// the reason in `error` (which names the module as `what`), when it cannot be had.
void* Resolve(const QString& fileName, const char* entry, const QString& what, QString& error);

} // namespace QzModuleLoader

/// An installed shared library opened on first use instead of linked (libcurl, libxlsxwriter): its
/// symbols are kept to itself, so that its own calls never reach the program's stand-ins of the same
/// names. `Failure` says why it, or one of the functions bound from it, cannot be had.
class TQzLateLibrary
{
public:
    /// Opens `soname`, the run-time name of the library the program was built against; `what`
    /// names it in the failure.
    TQzLateLibrary(const char* soname, const char* what);
    TQzLateLibrary(const TQzLateLibrary&) = delete;
    TQzLateLibrary& operator=(const TQzLateLibrary&) = delete;

    bool IsOpen() const { return FHandle != nullptr; }
    const std::string& Failure() const { return FFailure; }

    /// Finds the function `name` in the open library; false, with the failure set, where it lacks it
    /// (an older library than the program needs).
    template <typename F>
    bool Bind(F& fn, const char* name)
    {
        fn = reinterpret_cast<F>(Symbol(name));
        return fn != nullptr;
    }

private:
    void* Symbol(const char* name);

    void* FHandle = nullptr;
    std::string FWhat;
    std::string FFailure;
};
