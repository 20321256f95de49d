#pragma once

// libzip is opened on its first use (see QzZipLoader.cpp): the program starts without it.

#include <memory>
#include <string>

struct TQzZipApi;

namespace QzZipLoader {

/// Opens libzip when it is not open yet; false, with the reason in `failure`, when it cannot be used.
bool Available(std::string* failure = nullptr);

/// For the tests: while one lives, the libzip calls go to the library `soname` (opened now) in place
/// of the installed libzip, so that a missing library or function can be shown.
class TScopedLibrary
{
public:
    explicit TScopedLibrary(const char* soname);
    ~TScopedLibrary();
    TScopedLibrary(const TScopedLibrary&) = delete;
    TScopedLibrary& operator=(const TScopedLibrary&) = delete;

private:
    std::unique_ptr<TQzZipApi> FApi;
};

} // namespace QzZipLoader
