# GoogleTest for the Windows test programs: the target GTEST names links it. Built with the
# product's toolchain, whose thread model GoogleTest needs a word about (gtest/internal/custom
# here).
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_include_directories(gtest BEFORE PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_LIST_DIR}>)
# Optimised as the build is (-Os), though it then takes half as long again to build (10 s of
# processor time against 7 s, once per machine where set-up keeps it): unoptimised, it keeps
# every inline function and template it uses, each in a section of its own (8,713 sections
# against 1,052), and the linker finds a section by walking the list of them. Each contract test
# program took 2.2 s to link in the 64-bit build, now 0.7 s (1.1 s and 0.5 s in the 32-bit one).

# The copy set-up keeps for this machine (scripts/windows_gtest.sh), made by this same recipe,
# where there is one: linked as it is, with what GoogleTest's own target gives its users.
option(LAUNCH_GTEST_KEPT "Link the GoogleTest that set-up built for this machine, where it did" ON)
set(GTEST gtest)
if(LAUNCH_GTEST_KEPT)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows_gtest.sh folder
                          ${CMAKE_SYSTEM_PROCESSOR}
                  OUTPUT_VARIABLE kept OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(NOT failed AND EXISTS ${kept}/libgtest.a)
    add_library(gtest_kept STATIC IMPORTED)
    # Its include folders are GoogleTest's own, system ones as there, and ours as ours.
    set_target_properties(gtest_kept PROPERTIES IMPORTED_LOCATION ${kept}/libgtest.a
                                                IMPORTED_NO_SYSTEM ON)
    foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
                     INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS
                     INTERFACE_COMPILE_FEATURES INTERFACE_LINK_LIBRARIES INTERFACE_LINK_OPTIONS)
      get_target_property(value gtest ${property})
      if(value)
        set_property(TARGET gtest_kept PROPERTY ${property} "${value}")
      endif()
    endforeach()
    set(GTEST gtest_kept)
  endif()
endif()
