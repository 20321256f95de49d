#pragma once

// libxlsxwriter is opened on its first use (see XlsxWriterLoader.cpp): the program starts without it.

#include <string>

namespace XlsxWriterLoader {

/// Opens libxlsxwriter when it is not open yet; false, with the reason in `failure`, when it cannot be used.
bool Available(std::string* failure = nullptr);

} // namespace XlsxWriterLoader
