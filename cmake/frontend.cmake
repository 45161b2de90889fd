# A front end (an npm project: Vite, React, TypeScript) built by the CMake
# build and embedded into the program:
#   1. `npm ci` from the committed lock file, whenever node_modules is missing
#      or the lock file (or package.json) changed since the last install;
#   2. the typed bridge client, generated from the program's list of bound
#      operations (the describe program's output; a committed fixture list
#      before that program exists);
#   3. a type check and `vite build` into the build folder (never the source
#      tree): one script bundle and one style sheet;
#   4. a static library exposing every built file through
#      `const webview::EmbeddedFiles& <NAMESPACE>::BuiltinFiles()` (header
#      <HEADER>), each file carried by an assembler .incbin whose SHA-256 is
#      part of the generated source, so a compiler cache never serves an
#      object built from older files.
# Also registers the front end's tests: Vitest (label unit) and the browser
# tests in Chromium over a loopback transport (label ui).
#
# brindle_frontend(<target>
#   SOURCE_DIR <folder of package.json>
#   NAMESPACE <C++ namespace of BuiltinFiles>        e.g. frontend
#   HEADER <include path of the generated header>    e.g. frontend/builtin_files.h
#   [DESCRIBE_TARGET <program printing the bound-operation list>]
#   [FIXTURE <bound-operation list used while that program does not exist>]
#   [CALL_BY name|number]                            how the client calls (default name)
#   [TEST_SOURCES <gtest sources for the embedded files>...]
#   [UI_PROGRAM <program> <args>...]                 program the browser tests start
#   [UI_PROGRAM_ENV <NAME=value>...]                 "{tmp}": a fresh temporary folder
#   [UI_ADDRESS_PATTERN <regex>]                     its address line
#   [UI_EXPECT_VERSION <text>]                       default BRINDLE_VERSION
#   [UI_STANDIN <program> <args>...]                 server started before the program
#                                                    ("{tmp}": a fresh temporary folder)
#   [SHARED_INPUTS <file>...])                       files of another front end this one
#                                                    builds from (relative to the caller)
#
# This file is also the build steps' script (cmake -DFRONTEND_STEP=... -P).

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
  if(FRONTEND_STEP STREQUAL "npm-ci")
    # One install at a time per source folder: build trees share node_modules.
    file(LOCK "${SOURCE_DIR}/.npm-ci.lock" GUARD PROCESS TIMEOUT 1200 RESULT_VARIABLE locked)
    if(NOT locked STREQUAL "0")
      message(FATAL_ERROR "cannot lock ${SOURCE_DIR}/.npm-ci.lock: ${locked}")
    endif()
    file(SHA256 "${SOURCE_DIR}/package-lock.json" lock_digest)
    file(SHA256 "${SOURCE_DIR}/package.json" package_digest)
    set(wanted "${lock_digest} ${package_digest}")
    set(marker "${SOURCE_DIR}/node_modules/.brindle-installed")
    set(installed "")
    if(EXISTS "${marker}")
      file(READ "${marker}" installed)
    endif()
    if(NOT installed STREQUAL wanted)
      message(STATUS "npm ci in ${SOURCE_DIR}")
      # Browsers come from Debian's packages, never from a download.
      set(ENV{PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD} 1)
      execute_process(
        COMMAND "${NPM}" ci --no-audit --no-fund --prefer-offline
        WORKING_DIRECTORY "${SOURCE_DIR}"
        RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "npm ci failed in ${SOURCE_DIR} (${rc})")
      endif()
      file(WRITE "${marker}" "${wanted}")
    endif()
    # The build's own stamp changes only after a new install, so what depends
    # on it rebuilds only then.
    if(NOT STAMP)
      return()
    endif()
    set(old "")
    if(EXISTS "${STAMP}")
      file(READ "${STAMP}" old)
    endif()
    if(NOT old STREQUAL wanted)
      file(WRITE "${STAMP}" "${wanted}")
    endif()
    return()
  endif()

  if(FRONTEND_STEP STREQUAL "embed")
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
    list(SORT files)
    if(NOT "index.html" IN_LIST files)
      message(FATAL_ERROR "${DIST} holds no index.html")
    endif()
    set(asm "")
    set(decls "")
    set(table "")
    set(index 0)
    foreach(rel IN LISTS files)
      set(src "${DIST}/${rel}")
      if(src MATCHES "[\"\\\n]")
        message(FATAL_ERROR "cannot embed a file whose path holds a quote, a backslash or a line break: ${src}")
      endif()
      file(SHA256 "${src}" digest)
      set(sym "brindle_${SYMBOL}_${index}")
      string(APPEND asm
        "    \".balign 16\\n\"\n"
        "    \"# sha256 ${digest}\\n\"\n"
        "    \".globl ${sym}\\n.hidden ${sym}\\n${sym}:\\n\"\n"
        "    \".incbin \\\"${src}\\\"\\n\"\n"
        "    \"${sym}_end:\\n\"\n"
        "    \".balign 8\\n.globl ${sym}_size\\n.hidden ${sym}_size\\n${sym}_size:\\n\"\n"
        "    \".quad ${sym}_end - ${sym}\\n\"\n")
      string(APPEND decls
        "extern \"C\" __attribute__((visibility(\"hidden\"))) const char ${sym}[];\n"
        "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned long long ${sym}_size;\n")
      string(APPEND table "      {\"${rel}\", std::string_view(${sym}, ${sym}_size)},\n")
      math(EXPR index "${index} + 1")
    endforeach()
    string(CONCAT text
      "// Generated from ${DIST}; do not edit.\n"
      "#include \"${HEADER}\"\n\n"
      "__asm__(\n"
      "    \".pushsection .rodata.brindle_${SYMBOL},\\\"a\\\",@progbits\\n\"\n"
      "${asm}"
      "    \".popsection\\n\");\n\n"
      "${decls}\n"
      "namespace ${NAMESPACE} {\n\n"
      "const webview::EmbeddedFiles& BuiltinFiles() {\n"
      "  // Never destroyed: threads may serve files after main's statics are gone.\n"
      "  static const auto* files = new webview::EmbeddedFiles{\n"
      "${table}"
      "  };\n"
      "  return *files;\n"
      "}\n\n"
      "}  // namespace ${NAMESPACE}\n")
    # Rewritten only when it changes: an identical build recompiles nothing.
    set(old "")
    if(EXISTS "${OUTPUT}")
      file(READ "${OUTPUT}" old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE "${OUTPUT}" "${text}")
    endif()
    return()
  endif()

  message(FATAL_ERROR "unknown FRONTEND_STEP '${FRONTEND_STEP}'")
endif()

set(BRINDLE_FRONTEND_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(brindle_frontend target)
  # The TSan and fuzz builds carry no UI.
  if(BRINDLE_ONLY_CONCURRENCY OR BRINDLE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG ""
    "SOURCE_DIR;NAMESPACE;HEADER;DESCRIBE_TARGET;FIXTURE;CALL_BY;UI_ADDRESS_PATTERN;UI_EXPECT_VERSION"
    "TEST_SOURCES;UI_PROGRAM;UI_PROGRAM_ENV;UI_STANDIN;SHARED_INPUTS" ${ARGN})
  foreach(required SOURCE_DIR NAMESPACE HEADER)
    if(NOT ARG_${required})
      message(FATAL_ERROR "brindle_frontend(${target}): ${required} is required")
    endif()
  endforeach()
  if(NOT ARG_CALL_BY)
    set(ARG_CALL_BY name)
  endif()
  if(NOT ARG_UI_EXPECT_VERSION)
    set(ARG_UI_EXPECT_VERSION "${BRINDLE_VERSION}")
  endif()
  get_filename_component(src "${ARG_SOURCE_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(bin "${CMAKE_CURRENT_BINARY_DIR}/${target}")

  find_program(BRINDLE_NODE node)
  find_program(BRINDLE_NPM npm)
  if(NOT BRINDLE_NODE OR NOT BRINDLE_NPM)
    message(FATAL_ERROR "node and npm are missing: run scripts/install-deps")
  endif()

  # 1. npm ci (checked on every build; it does nothing while nothing changed).
  set(npm_stamp "${bin}/npm-ci.stamp")
  add_custom_target(${target}_npm_ci
    COMMAND "${CMAKE_COMMAND}" -DFRONTEND_STEP=npm-ci "-DSOURCE_DIR=${src}" "-DSTAMP=${npm_stamp}"
            "-DNPM=${BRINDLE_NPM}" -P "${BRINDLE_FRONTEND_SCRIPT}"
    BYPRODUCTS "${npm_stamp}"
    COMMENT "Checking the npm packages of ${target}"
    VERBATIM)

  # 2. The typed bridge client.
  set(gen_dir "${bin}/generated")
  set(gen_file "${gen_dir}/bridge.ts")
  set(gen_script "${src}/scripts/gen-bridge.mjs")
  if(ARG_DESCRIBE_TARGET AND TARGET ${ARG_DESCRIBE_TARGET})
    set(describe_args --describe-program "$<TARGET_FILE:${ARG_DESCRIBE_TARGET}>")
    set(describe_deps ${ARG_DESCRIBE_TARGET})
  elseif(ARG_FIXTURE)
    get_filename_component(fixture "${ARG_FIXTURE}" ABSOLUTE BASE_DIR "${src}")
    set(describe_args --describe "${fixture}")
    set(describe_deps "${fixture}")
  else()
    message(FATAL_ERROR "brindle_frontend(${target}): neither DESCRIBE_TARGET ${ARG_DESCRIBE_TARGET} nor FIXTURE")
  endif()
  # Record types the program names (TsTypeName) come from the front end's
  # src/bridge/models.ts once it has one.
  set(models_args "")
  if(EXISTS "${src}/src/bridge/models.ts")
    set(models_args --models @/bridge/models)
  endif()
  add_custom_command(
    OUTPUT "${gen_dir}/bridge.stamp"
    BYPRODUCTS "${gen_file}"
    COMMAND "${BRINDLE_NODE}" "${gen_script}" ${describe_args} --out "${gen_dir}" --call-by ${ARG_CALL_BY}
            ${models_args}
    COMMAND "${CMAKE_COMMAND}" -E touch "${gen_dir}/bridge.stamp"
    DEPENDS ${describe_deps} "${gen_script}" "${src}/scripts/gen-bridge-lib.mjs" "${npm_stamp}"
    COMMENT "Generating the bridge client of ${target}"
    VERBATIM)

  # 3. Type check and bundle, with the generated client from the build folder.
  set(tsconfig "${bin}/tsconfig.json")
  file(CONFIGURE OUTPUT "${tsconfig}" CONTENT [[{
  "extends": "@src@/tsconfig.json",
  "compilerOptions": {
    "typeRoots": ["@src@/node_modules/@types"],
    "paths": {
      "@/*": ["@src@/src/*"],
      "@generated/*": ["@gen_dir@/*"]
    }
  },
  "include": ["@src@/src", "@src@/scripts", "@gen_dir@"],
  "exclude": ["@src@/src/generated"]
}
]] @ONLY)

  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${src}/src/*" "${src}/public/*" "${src}/scripts/*")
  list(FILTER inputs EXCLUDE REGEX "^${src}/src/generated/")
  list(FILTER inputs EXCLUDE REGEX "\\.test\\.tsx?$")
  list(APPEND inputs "${src}/index.html" "${src}/vite.config.ts" "${src}/tsconfig.json" "${src}/package.json")
  foreach(shared IN LISTS ARG_SHARED_INPUTS)
    get_filename_component(shared "${shared}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND inputs "${shared}")
  endforeach()

  set(dist "${bin}/dist")
  set(embedded "${bin}/builtin_files.cpp")
  string(MAKE_C_IDENTIFIER "${target}" symbol)
  add_custom_command(
    OUTPUT "${bin}/dist.stamp"
    BYPRODUCTS "${embedded}"
    COMMAND "${BRINDLE_NODE}" "${src}/node_modules/typescript/bin/tsc" -p "${tsconfig}" --noEmit
    COMMAND "${CMAKE_COMMAND}" -E env "BRINDLE_BRIDGE_DIR=${gen_dir}" "BRINDLE_DIST_DIR=${dist}"
            "BRINDLE_VITE_CACHE=${bin}/vite-cache"
            "${BRINDLE_NODE}" "${src}/node_modules/vite/bin/vite.js" build --logLevel warn
    COMMAND "${CMAKE_COMMAND}" -DFRONTEND_STEP=embed "-DDIST=${dist}" "-DOUTPUT=${embedded}"
            "-DHEADER=${ARG_HEADER}" "-DNAMESPACE=${ARG_NAMESPACE}" "-DSYMBOL=${symbol}"
            -P "${BRINDLE_FRONTEND_SCRIPT}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${bin}/dist.stamp"
    WORKING_DIRECTORY "${src}"
    DEPENDS ${inputs} "${gen_file}" "${gen_dir}/bridge.stamp" "${npm_stamp}" "${BRINDLE_FRONTEND_SCRIPT}"
    COMMENT "Building the front end ${target}"
    VERBATIM)

  # 4. The embedded files.
  set(header_file "${PROJECT_BINARY_DIR}/generated/${ARG_HEADER}")
  file(CONFIGURE OUTPUT "${header_file}" CONTENT [[// Generated by cmake/frontend.cmake; do not edit.
// The built front end (its dist/ folder), embedded into the program.
#pragma once

#include "internal/platform/webview/window.h"

namespace @ARG_NAMESPACE@ {

// Path relative to the front end's root ("index.html", "assets/index-1a2b.js")
// and bytes, in path order; lives as long as the program.
const webview::EmbeddedFiles& BuiltinFiles();

}  // namespace @ARG_NAMESPACE@
]] @ONLY)

  add_library(${target} STATIC "${embedded}" "${bin}/dist.stamp")
  add_dependencies(${target} ${target}_npm_ci)
  # The generated source changes whenever a built file does (their digests
  # are in it), so an unchanged build recompiles nothing.
  set_source_files_properties("${embedded}" PROPERTIES GENERATED TRUE)
  brindle_warnings(${target})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${target} PUBLIC brindle_base)
  if(TARGET brindle_webview)
    target_link_libraries(${target} PUBLIC brindle_webview)
  endif()

  if(ARG_TEST_SOURCES)
    add_executable(${target}_unit_test ${ARG_TEST_SOURCES})
    brindle_warnings(${target}_unit_test)
    target_compile_definitions(${target}_unit_test PRIVATE "BRINDLE_FRONTEND_DIST=\"${dist}\"")
    target_link_libraries(${target}_unit_test PRIVATE ${target} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}_unit_test
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS unit
      TEST_PREFIX "${target}.")
  endif()

  # Vitest: the front end's pure logic.
  add_test(NAME ${target}.vitest
    COMMAND "${BRINDLE_NODE}" "${src}/node_modules/vitest/vitest.mjs" run
    WORKING_DIRECTORY "${src}")
  # Against the client generated from the program's own list.
  set_tests_properties(${target}.vitest PROPERTIES LABELS unit ENVIRONMENT "NO_COLOR=1;BRINDLE_BRIDGE_DIR=${gen_dir}")

  # The browser tests: a program with a loopback transport (by default the
  # harness's own stand-in serving this build's files) in Debian's Chromium.
  set(ui_env "FRONTEND_DIST=${dist}" "UI_EXPECT_VERSION=${ARG_UI_EXPECT_VERSION}" "NO_COLOR=1"
             "UI_ARTIFACTS_DIR=${bin}/ui-artifacts")
  foreach(kind PROGRAM STANDIN)
    if(ARG_UI_${kind})
      set(program_json "")
      foreach(arg IN LISTS ARG_UI_${kind})
        string(REPLACE "\\" "\\\\" arg "${arg}")
        string(REPLACE "\"" "\\\"" arg "${arg}")
        list(APPEND program_json "\"${arg}\"")
      endforeach()
      list(JOIN program_json "," program_json)
      list(APPEND ui_env "UI_${kind}=[${program_json}]")
    endif()
  endforeach()
  if(ARG_UI_PROGRAM_ENV)
    set(env_json "")
    foreach(pair IN LISTS ARG_UI_PROGRAM_ENV)
      string(REGEX MATCH "^[^=]*" name "${pair}")
      string(REGEX REPLACE "^[^=]*=" "" value "${pair}")
      string(REPLACE "\\" "\\\\" value "${value}")
      string(REPLACE "\"" "\\\"" value "${value}")
      list(APPEND env_json "\"${name}\":\"${value}\"")
    endforeach()
    list(JOIN env_json "," env_json)
    list(APPEND ui_env "UI_PROGRAM_ENV={${env_json}}")
  endif()
  if(ARG_UI_ADDRESS_PATTERN)
    list(APPEND ui_env "UI_ADDRESS_PATTERN=${ARG_UI_ADDRESS_PATTERN}")
  endif()
  # One test file at a time: those that start the stand-in share its port.
  add_test(NAME ${target}.ui
    COMMAND "${BRINDLE_NODE}" --test --test-concurrency=1 "${src}/tests/ui/"
    WORKING_DIRECTORY "${src}")
  # Every flow of the UI, one after another in one browser test: minutes,
  # more than the preset's limit for a single test.
  set_tests_properties(${target}.ui PROPERTIES LABELS ui ENVIRONMENT "${ui_env}" TIMEOUT 1200)
  if(ARG_UI_STANDIN)
    # The stand-in listens on the port the program's built-in settings name.
    set_tests_properties(${target}.ui PROPERTIES RESOURCE_LOCK brindle_local_stand_in_port)
  endif()
endfunction()
