# The places of the run-time error line ("Runtime error NNN at FFFF:LLLL."), made from the
# program's source list: FFFF is the part of the program in the high byte and the file's row in the
# low byte. Each part lists its folders; its files, as the build compiles them, are numbered from 1
# in the order of their paths below the source directory. io_check.cpp includes the table made
# here (runtime_places.inc in the build directory), so the core names none of the folders above it.
#
# parlowen_runtime_places(PART FOLDERS TARGETS [PART FOLDERS TARGETS]...): PART two hexadecimal
# digits, FOLDERS and TARGETS lists separated by ",".
function(parlowen_runtime_places)
  set(folders_table)
  set(files_table)
  while(ARGN)
    list(POP_FRONT ARGN part folders targets)
    string(REPLACE "," ";" folders "${folders}")
    string(REPLACE "," ";" targets "${targets}")
    set(paths)
    foreach(target ${targets})
      get_target_property(sources ${target} SOURCES)
      foreach(source ${sources})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
        cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
        list(APPEND paths ${source})
      endforeach()
    endforeach()
    list(SORT paths)
    foreach(folder ${folders})
      string(APPEND folders_table "    {\"${folder}/\", 0x${part}00},\n")
    endforeach()
    set(row 0)
    foreach(path ${paths})
      cmake_path(GET path PARENT_PATH folder)
      cmake_path(GET path FILENAME name)
      if(NOT folder IN_LIST folders)
        message(FATAL_ERROR "${path}: a source of part ${part} outside its folders ${folders}")
      endif()
      math(EXPR row "${row} + 1")
      if(row GREATER 255)
        message(FATAL_ERROR "part ${part} of the program has more than 255 source files")
      endif()
      math(EXPR number "0x${part}00 + ${row}" OUTPUT_FORMAT HEXADECIMAL)
      string(APPEND files_table "    {\"${folder}/\", \"${name}\", ${number}},\n")
    endforeach()
  endwhile()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/runtime_places.inc CONTENT
"// Made by cmake/runtime_places.cmake from the program's source list; do not edit.
constexpr SourceFolder kFolders[] = {
${folders_table}};

constexpr SourceFile kFiles[] = {
${files_table}};
" @ONLY)
endfunction()
