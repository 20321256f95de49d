# Turns the plain text table into one C++ source: the data file is kept whole as a raw string and
# read once at run time, so no text of the table needs escaping here.
file(READ ${IN} QUIRE_LNG_CONTENT)
string(FIND "${QUIRE_LNG_CONTENT}" ")qzlng\"" bad)
if(NOT bad EQUAL -1)
  message(FATAL_ERROR "${IN} must not contain the raw string delimiter )qzlng\"")
endif()
configure_file(${TEMPLATE} ${OUT} @ONLY)
