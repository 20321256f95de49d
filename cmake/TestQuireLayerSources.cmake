# cmake -DWORK=<scratch folder> -P TestQuireLayerSources.cmake
# quire_layer takes the sources of its own folder only: a subfolder with a CMakeLists.txt of its own
# (forms/, or a layer such as data/doctype inside data/) builds its own target, and its sources must not
# be compiled into the layer's too (a folder name with regex characters included).
include(${CMAKE_CURRENT_LIST_DIR}/QuireHelpers.cmake)

file(REMOVE_RECURSE ${WORK})
set(layer "${WORK}/src/wo+rd")
foreach(f Host.cpp Host.h split/Split.cpp forms/Form.cpp forms/Form.h forms/CMakeLists.txt
        forms/inner/Inner.cpp forms/inner/CMakeLists.txt engine/Engine.cpp engine/CMakeLists.txt
        old/Old.cpp)
  file(WRITE ${layer}/${f} "")
endforeach()

function(check what expected actual)
  list(SORT expected)
  list(SORT actual)
  if(NOT "${expected}" STREQUAL "${actual}")
    message(FATAL_ERROR "${what}:\n  expected ${expected}\n  got      ${actual}")
  endif()
endfunction()

quire_layer_sources(${layer} srcs subs EXCLUDE old)
check("sources" "${layer}/Host.cpp;${layer}/Host.h;${layer}/split/Split.cpp" "${srcs}")
# The outermost folders with their own CMakeLists.txt; the excluded folder has none to add.
check("subfolders" "${layer}/engine;${layer}/forms" "${subs}")
file(REMOVE_RECURSE ${WORK})
message(STATUS "quire_layer_sources keeps to its own folder")
