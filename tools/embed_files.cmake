# Writes a C++ source that builds the files named in MANIFEST ("tree
# path=source file" lines) into the program with .incbin, and lists them
# for tools::BuiltInFiles(). Each file's digest is part of the source, so
# a compiler cache never serves an object built from older files.
file(STRINGS "${MANIFEST}" entries)

set(asm "")
set(decls "")
set(table "")
set(index 0)
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^[^=]*" tree_path "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" src "${entry}")
  file(SHA256 "${src}" digest)
  if(src MATCHES "[\"\\]")
    message(FATAL_ERROR "cannot carry a file whose path holds a quote or a backslash: ${src}")
  endif()
  set(sym "brindle_embedded_${index}")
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
  string(APPEND table "      {\"${tree_path}\", std::string_view(${sym}, ${sym}_size)},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}"
  "// Generated from ${MANIFEST}; do not edit.\n"
  "#include \"tools/embedded_fs.h\"\n\n"
  "__asm__(\n"
  "    \".pushsection .rodata.brindle_embedded,\\\"a\\\",@progbits\\n\"\n"
  "${asm}"
  "    \".popsection\\n\");\n\n"
  "${decls}\n"
  "namespace tools {\n\n"
  "std::vector<EmbeddedFile> BuiltInFiles() {\n"
  "  return {\n"
  "${table}"
  "  };\n"
  "}\n\n"
  "}  // namespace tools\n")
