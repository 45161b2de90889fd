# One library per folder: every .cpp beside the CMakeLists.txt, except tests,
# fuzz targets and benchmarks, builds the library named after the folder.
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
  file(GLOB all_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "_(test|fuzz|bench)\\.cpp$")

  set(exclude "")
  if(BRINDLE_ONLY_CONCURRENCY OR BRINDLE_FUZZ)
    set(exclude EXCLUDE_FROM_ALL)
  endif()

  if(sources)
    add_library(${name} STATIC ${exclude} ${sources})
    brindle_warnings(${name})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()

  if(BRINDLE_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp")
    foreach(src IN LISTS fuzzers)
      get_filename_component(fname "${src}" NAME_WE)
      add_executable(${fname} "${src}")
      target_compile_options(${fname} PRIVATE -fsanitize=fuzzer)
      target_link_options(${fname} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${fname} PRIVATE ${name})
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
    set(exe "${name}_${kind}_test")
    add_executable(${exe} ${files_${kind}})
    brindle_warnings(${exe})
    target_link_libraries(${exe} PRIVATE ${name} ${ARG_TEST_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${exe}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${kind}
      TEST_PREFIX "${name}.")
  endforeach()
endfunction()
