# The build's include check (src/include_check.cmake) on a planted tree: each case is one
# source with one include, checked alone; the check must refuse exactly the includes that
# could reach past the layer links, and say which file and line.
#   cmake -DCHECK=<src/include_check.cmake> -DWORK=<scratch folder> -P test_include_check.cmake
cmake_minimum_required(VERSION 3.21)
# file | include line | refused
set(cases
  "app/a.cpp|#include \"../store/files.h\"|yes"
  "app/b.cpp|#include \"store/../ui/x.h\"|yes"
  "app/c.cpp|  #  include <../store/files.h>|yes"
  "app/d.h|#include \"/usr/include/stdio.h\"|yes"
  "platform/e.cpp|#include \"linux/instance.h\"|yes"
  "platform/linux/f.cpp|#include \"..\"|yes"
  "app/g.cpp|#include \"store/files.h\"|no"
  "app/h.cpp|#include <QString>|no"
  "app/i.cpp|#include <sys/socket.h>|no"
  "platform/linux/j.cpp|#include \"status_notifier.moc\"|no"
  "app/k.cpp|#include \"store/a..b.h\"|no")
set(failures 0)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  list(GET fields 2 refused)
  set(tree ${WORK}/tree)
  file(REMOVE_RECURSE ${tree})
  foreach(folder app store platform/linux ui)
    file(MAKE_DIRECTORY ${tree}/${folder})
  endforeach()
  file(WRITE ${tree}/${file} "// planted\n${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFOLDER=${tree} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(refused AND status EQUAL 0)
    message("FAIL: ${file}: '${line}' passed the check")
    math(EXPR failures "${failures} + 1")
  elseif(refused AND NOT out MATCHES "${file}: ")
    message("FAIL: ${file}: refused without naming the file: ${out}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT refused AND NOT status EQUAL 0)
    message("FAIL: ${file}: '${line}' was refused: ${out}")
    math(EXPR failures "${failures} + 1")
  else()
    message("PASS: ${file}: '${line}'")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK}/tree)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
