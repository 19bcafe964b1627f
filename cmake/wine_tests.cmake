# Registers every test_*.py script of a folder (the calling one unless a third argument names
# another) as one test, named <stage>_<script> and run with unittest in that folder; sets the
# variable named by `out` to their names.
function(add_wine_script_tests stage out)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 2)
    set(folder ${ARGV2})
  endif()
  file(GLOB scripts CONFIGURE_DEPENDS ${folder}/test_*.py)
  set(names)
  foreach(script ${scripts})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME ${stage}_${name} COMMAND python3 -m unittest -v ${name}
             WORKING_DIRECTORY ${folder})
    list(APPEND names ${stage}_${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
