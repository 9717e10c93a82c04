# Each source folder is one static library built from every .cpp in it,
# except the files that hold a program's main (named *_main.cpp or main.cpp).
set(VPRINT_PROGRAMS "" CACHE INTERNAL "installed programs")

function(vprint_folder_library target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(/main|_main)\\.cpp$")
  if(sources)
    add_library(${target} STATIC ${sources})
  else()
    add_library(${target} INTERFACE)
  endif()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
endfunction()

# vprint_program(NAME main_file library [INSTALL])
# The program is only defined once its main file exists, so folders can grow
# one program at a time.
function(vprint_program name main_file library)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${main_file})
    add_executable(${name} ${main_file})
    target_link_libraries(${name} PRIVATE ${library})
    if("INSTALL" IN_LIST ARGN)
      set(VPRINT_PROGRAMS ${VPRINT_PROGRAMS} ${name} CACHE INTERNAL "installed programs")
    endif()
  endif()
endfunction()
