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

# quire_layer_sources(<dir> <sources var> <subfolders var> [EXCLUDE <subfolders>...])
# The .cpp/.h files below <dir>, leaving out every subfolder that holds a CMakeLists.txt of its own
# (it builds its own target, such as forms/, or is a target of its own, such as data/doctype) and the
# subfolders named in EXCLUDE. <subfolders var> gets the outermost such subfolders (absolute paths).
function(quire_layer_sources dir srcs_var subs_var)
  cmake_parse_arguments(A "" "" "EXCLUDE" ${ARGN})
  # A new file or subfolder configures again (not in script mode, where the test runs this).
  set(watch CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(watch)
  endif()
  file(GLOB_RECURSE srcs ${watch} ${dir}/*.cpp ${dir}/*.h)
  file(GLOB_RECURSE lists ${watch} ${dir}/*/CMakeLists.txt)
  set(subs)
  foreach(l IN LISTS lists)
    get_filename_component(sub ${l} DIRECTORY)
    list(APPEND subs ${sub})
  endforeach()
  foreach(e IN LISTS A_EXCLUDE)
    list(APPEND subs ${dir}/${e})
  endforeach()
  list(SORT subs)
  # Only the outermost: a subfolder inside another one is that one's business.
  set(outer)
  foreach(sub IN LISTS subs)
    set(inside FALSE)
    foreach(o IN LISTS outer)
      string(FIND "${sub}/" "${o}/" at)
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      list(APPEND outer ${sub})
    endif()
  endforeach()
  # A prefix test, not a regular expression: folder names may hold "+" or "." .
  set(kept)
  foreach(src IN LISTS srcs)
    set(skip FALSE)
    foreach(sub IN LISTS outer)
      string(FIND "${src}" "${sub}/" at)
      if(at EQUAL 0)
        set(skip TRUE)
        break()
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND kept ${src})
    endif()
  endforeach()
  set(with_lists)
  foreach(sub IN LISTS outer)
    if(EXISTS ${sub}/CMakeLists.txt)
      list(APPEND with_lists ${sub})
    endif()
  endforeach()
  set(${srcs_var} ${kept} PARENT_SCOPE)
  set(${subs_var} ${with_lists} PARENT_SCOPE)
endfunction()

# quire_layer(<target> [QT <components>...] [PUBLIC_QT <components>...] [LIBS <libs>...]
#             [PUBLIC_LIBS <libs>...] [PCH <headers>...] [EXCLUDE <subfolders>...])
# A static library from every .cpp/.h of the calling folder, not recursing into subfolders that hold
# a CMakeLists.txt of their own (forms/, import/): the layer's CMakeLists.txt adds those after this
# call, when it wants them, so that their targets can link this one. QT and LIBS link PRIVATE;
# PUBLIC_QT and PUBLIC_LIBS are what the public headers show (Qt Core always is).
function(quire_layer target)
  cmake_parse_arguments(A "" "" "QT;PUBLIC_QT;LIBS;PUBLIC_LIBS;PCH;EXCLUDE" ${ARGN})
  quire_layer_sources(${CMAKE_CURRENT_SOURCE_DIR} srcs subs EXCLUDE ${A_EXCLUDE})
  add_library(${target} STATIC ${srcs})
  quire_refresh_autogen(${target} "${srcs}")
  # src/ is the one include root: every include names its layer ("data/MetadataDb.h").
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  set(qtlibs)
  foreach(c IN LISTS A_QT)
    find_package(Qt6 REQUIRED COMPONENTS ${c})
    list(APPEND qtlibs Qt6::${c})
  endforeach()
  set(public_qtlibs Qt6::Core)
  foreach(c IN LISTS A_PUBLIC_QT)
    find_package(Qt6 REQUIRED COMPONENTS ${c})
    list(APPEND public_qtlibs Qt6::${c})
  endforeach()
  target_link_libraries(${target} PUBLIC ${public_qtlibs} ${A_PUBLIC_LIBS} PRIVATE ${qtlibs} ${A_LIBS})
  if(A_PCH)
    target_precompile_headers(${target} PRIVATE ${A_PCH})
  else()
    target_precompile_headers(${target} PRIVATE <QString> <QStringList> <QList> <QHash> <QDateTime>
                              <memory> <vector> <functional> <mutex>)
  endif()
endfunction()

# quire_use_test_pch(<target>): the test program compiles with the one precompiled header all test
# programs share (tests/common's quire_test_pch: GoogleTest's header is the heaviest every test file
# reads), built once instead of once per program. -Winvalid-pch makes a header the compiler refuses
# (its flags differ from the owner's) a warning, and with QUIRE_WERROR a failed build, not a silent
# slowdown.
function(quire_use_test_pch target)
  target_precompile_headers(${target} REUSE_FROM quire_test_pch)
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

# quire_add_gtest_run(<target> LABEL <label> TIMEOUT <s> [RESOURCE_LOCK <name>] [ENVIRONMENT <list>])
# One ctest entry, <target>, that runs the whole program in a random order (--gtest_shuffle; the
# seed is in its output). A process per test would start Qt, the sanitizers' run-time and often the
# office once per test: on a small CI machine that start-up was most of the test time. So every
# program's tests share one process, must not lean on each other's order, and gtest's summary at the
# end names the failed ones. Run one test with the program itself: --gtest_filter=Suite.Name.
# -DQUIRE_CTEST_PER_TEST=ON gives one ctest entry per test instead (ctest -R by test name).
function(quire_add_gtest_run target)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT;RESOURCE_LOCK" "ENVIRONMENT" ${ARGN})
  set(lock)
  if(A_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  set(env "QT_QPA_PLATFORM=offscreen")
  if(A_ENVIRONMENT)
    set(env ${A_ENVIRONMENT})
  endif()
  if(QUIRE_CTEST_PER_TEST)
    # Only one variable fits here: the discovered tests' properties are split at every ";".
    list(GET env 0 env)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT} ${lock} ENVIRONMENT "${env}")
    return()
  endif()
  add_test(NAME ${target} COMMAND ${target} --gtest_shuffle)
  set_tests_properties(${target} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT} ${lock} ENVIRONMENT "${env}")
endfunction()

# quire_test(<target> LIBS <libs>... [DIR <folder>] [MAIN core|gui] [LABELS <label>] [TIMEOUT s]
#            [RESOURCE_LOCK <name>])
# One GoogleTest executable from every .cpp of the folder (default: the calling folder), run whole by
# ctest (quire_add_gtest_run; TIMEOUT is for the whole program, default 600 s). MAIN core (default)
# runs the tests inside a QCoreApplication, gui inside a QApplication on the offscreen platform.
# RESOURCE_LOCK keeps the program from running at the same time as others that hold the same lock
# (they share something outside the process, such as the per-user office folder).
function(quire_test target)
  cmake_parse_arguments(A "" "TIMEOUT;DIR;MAIN;RESOURCE_LOCK;LABELS" "LIBS" ${ARGN})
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
  quire_use_test_pch(${target})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  if(NOT A_LABELS)
    set(A_LABELS ${target})
  endif()
  quire_add_gtest_run(${target} LABEL ${A_LABELS} TIMEOUT ${A_TIMEOUT} RESOURCE_LOCK "${A_RESOURCE_LOCK}")
  # The source folder comes compiled in (QUIRE_SOURCE_DIR_DEFAULT).
endfunction()
