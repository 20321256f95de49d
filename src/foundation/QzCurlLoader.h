#pragma once

// libcurl is opened on its first use (see QzCurlLoader.cpp): the program starts without it.

#include <string>

namespace QzCurlLoader {

/// Opens libcurl when it is not open yet; false, with the reason in `failure`, when it cannot be used.
bool Available(std::string* failure = nullptr);

} // namespace QzCurlLoader
