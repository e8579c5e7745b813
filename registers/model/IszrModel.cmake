# The files soapgen writes for the model: a header, the module table and one source per module line.
set(ISZR_MODEL ${CMAKE_CURRENT_LIST_DIR}/Iszr.model)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ISZR_MODEL})

function(iszr_generated_sources dir out)
  file(MAKE_DIRECTORY ${dir})
  file(STRINGS ${ISZR_MODEL} module_lines REGEX "^module ")
  set(files ${dir}/IszrModel.h ${dir}/IszrModules.cpp)
  foreach(line IN LISTS module_lines)
    string(REGEX REPLACE "^module +[^ ]+ +([A-Za-z0-9_]+).*$" "\\1" unit "${line}")
    list(APPEND files ${dir}/IszrModel_${unit}.cpp)
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
