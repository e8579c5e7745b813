# The files soapgen writes for the model: an umbrella header, the module table (header and source),
# and per module line a header and a source of the module's own types and of the types it shares
# with later modules, all named after the model's output line.
set(ISZR_MODEL ${CMAKE_CURRENT_LIST_DIR}/Iszr.model)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ISZR_MODEL})

function(iszr_generated_sources dir out)
  file(STRINGS ${ISZR_MODEL} output_line REGEX "^output ")
  string(REGEX REPLACE "^output +([^ ]+)/([A-Za-z0-9_]+).*$" "\\1;\\2" output_parts "${output_line}")
  list(GET output_parts 0 subdir)
  list(GET output_parts 1 name)
  set(base ${dir}/${subdir}/${name})
  file(MAKE_DIRECTORY ${dir}/${subdir})
  file(STRINGS ${ISZR_MODEL} module_lines REGEX "^module ")
  set(files ${base}.h ${base}Modules.h ${base}Modules.cpp)
  foreach(line IN LISTS module_lines)
    string(REGEX REPLACE "^module +[^ ]+ +([A-Za-z0-9_]+).*$" "\\1" unit "${line}")
    list(APPEND files ${base}_${unit}.h ${base}_${unit}.cpp ${base}_${unit}_shared.h ${base}_${unit}_shared.cpp)
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
