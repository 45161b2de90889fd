# One library per folder: every .cpp beside the CMakeLists.txt, except tests,
# fuzz targets and benchmarks, builds the library named after the folder.
#
# Every target of ours carries the project prefix: brindle_library(<name>)
# defines the library `brindle_<name>`, its test programs
# `brindle_<name>_<kind>_test` and its fuzz programs `brindle_<file>`, so
# LIBS and TEST_LIBS name our libraries with the prefix. The CTest names
# keep `<name>.` in front of each test, and fuzz corpora stay under the
# file's own name (fuzz/corpus/<file>).
#
# Tests sit beside the code they test and are labelled by their file name:
#   *_test.cpp               unit
#   *_integration_test.cpp   integration (real adb, tesseract, Xvfb, loopback servers)
#   *_e2e_test.cpp           e2e (whole programs, browser)
#   *_concurrency_test.cpp   concurrency (also run under TSan)
#   *_fuzz.cpp               a libFuzzer target (BRINDLE_FUZZ builds only these)

include(GoogleTest OPTIONAL)

function(brindle_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# brindle_library(<name> [LIBS <libs>...] [TEST_LIBS <libs>...])
function(brindle_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;TEST_LIBS" ${ARGN})
  set(lib "brindle_${name}")
  set_property(GLOBAL APPEND PROPERTY BRINDLE_LIBRARIES ${name})
  file(GLOB all_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "_(test|fuzz|bench)\\.cpp$")

  set(exclude "")
  if(BRINDLE_ONLY_CONCURRENCY OR BRINDLE_FUZZ)
    set(exclude EXCLUDE_FROM_ALL)
  endif()

  if(sources)
    add_library(${lib} STATIC ${exclude} ${sources})
    brindle_warnings(${lib})
    target_include_directories(${lib} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${lib} PUBLIC ${ARG_LIBS})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${lib} INTERFACE ${ARG_LIBS})
  endif()

  if(BRINDLE_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp")
    foreach(src IN LISTS fuzzers)
      get_filename_component(fname "${src}" NAME_WE)
      set(fuzzer "brindle_${fname}")
      add_executable(${fuzzer} "${src}")
      target_compile_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
      target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${fuzzer} PRIVATE ${lib})
    endforeach()
    return()
  endif()

  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(kind integration e2e concurrency unit)
    set(files_${kind} "")
  endforeach()
  foreach(t IN LISTS tests)
    if(t MATCHES "_integration_test\\.cpp$")
      list(APPEND files_integration "${t}")
    elseif(t MATCHES "_e2e_test\\.cpp$")
      list(APPEND files_e2e "${t}")
    elseif(t MATCHES "_concurrency_test\\.cpp$")
      list(APPEND files_concurrency "${t}")
    else()
      list(APPEND files_unit "${t}")
    endif()
  endforeach()

  foreach(kind unit integration e2e concurrency)
    if(NOT files_${kind})
      continue()
    endif()
    if(BRINDLE_ONLY_CONCURRENCY AND NOT kind STREQUAL "concurrency")
      continue()
    endif()
    set(exe "${lib}_${kind}_test")
    add_executable(${exe} ${files_${kind}})
    brindle_warnings(${exe})
    target_link_libraries(${exe} PRIVATE ${lib} ${ARG_TEST_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${exe}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${kind}
      TEST_PREFIX "${name}.")
  endforeach()
endfunction()

# After every folder has joined: our libraries link each other by their
# prefixed names; a bare folder name would silently become "-l<name>".
function(brindle_check_links)
  get_property(names GLOBAL PROPERTY BRINDLE_LIBRARIES)
  set(targets "")
  foreach(name IN LISTS names)
    list(APPEND targets brindle_${name})
    foreach(kind unit integration e2e concurrency)
      if(TARGET brindle_${name}_${kind}_test)
        list(APPEND targets brindle_${name}_${kind}_test)
      endif()
    endforeach()
  endforeach()
  foreach(target IN LISTS targets)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${target} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item IN LISTS items)
        if(item IN_LIST names)
          message(FATAL_ERROR "${target} links `${item}`: our libraries are named brindle_${item}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
