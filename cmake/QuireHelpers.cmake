# Helpers shared by the layers.

# The automoc step of an existing build folder only watches the files it parsed last time, so a
# file added later (found by the glob) would never reach moc. When a target's file list changes, its
# automoc stamp is removed here, which makes the next build run automoc again.
function(quire_refresh_autogen target srcs)
  string(SHA256 hash "${srcs}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.sha256)
  if(EXISTS ${stamp})
    file(READ ${stamp} old)
  else()
    set(old "")
  endif()
  if(NOT old STREQUAL hash)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${stamp} ${hash})
  endif()
endfunction()

# quire_layer(<target> [QT <components>...] [LIBS <libs>...] [PCH <headers>...])
# A static library from every .cpp/.h of the calling folder (not recursing into subfolders that
# hold a CMakeLists.txt of their own, such as forms/).
function(quire_layer target)
  cmake_parse_arguments(A "" "" "QT;LIBS;PCH;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(sub IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  add_library(${target} STATIC ${srcs})
  quire_refresh_autogen(${target} "${srcs}")
  # src/ is the one include root: every include names its layer ("data/MetadataDb.h").
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  set(qtlibs Qt6::Core)
  foreach(c IN LISTS A_QT)
    find_package(Qt6 REQUIRED COMPONENTS ${c})
    list(APPEND qtlibs Qt6::${c})
  endforeach()
  target_link_libraries(${target} PUBLIC ${qtlibs} ${A_LIBS})
  if(A_PCH)
    target_precompile_headers(${target} PRIVATE ${A_PCH})
  else()
    target_precompile_headers(${target} PRIVATE <QString> <QStringList> <QList> <QHash> <QDateTime>
                              <memory> <vector> <functional> <mutex>)
  endif()
endfunction()

# quire_test(<target> LIBS <libs>... [DIR <folder>] [MAIN core|gui] [LABELS <labels>...] [TIMEOUT s]
#            [RESOURCE_LOCK <name>])
# RESOURCE_LOCK keeps the executable's tests from running at the same time as each other (they share
# something outside the process, such as the per-user office folder).
# One GoogleTest executable from every .cpp of the folder (default: the calling folder); each test is
# its own ctest entry. MAIN core (default) runs the tests inside a QCoreApplication, gui inside a
# QApplication on the offscreen platform.
function(quire_test target)
  cmake_parse_arguments(A "" "TIMEOUT;DIR;MAIN;RESOURCE_LOCK" "LIBS;LABELS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT A_MAIN)
    set(A_MAIN core)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.h)
  add_executable(${target} ${srcs})
  quire_refresh_autogen(${target} "${srcs}")
  target_link_libraries(${target} PRIVATE ${A_LIBS} quire_testmain_${A_MAIN} GTest::gtest GTest::gmock)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  # ctest takes one label here (a list would be split by the discovery script).
  if(NOT A_LABELS)
    set(A_LABELS ${target})
  endif()
  set(lock)
  if(A_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${A_LABELS} TIMEOUT ${A_TIMEOUT} ${lock}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUIRE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
