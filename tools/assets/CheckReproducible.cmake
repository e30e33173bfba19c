# cmake -DTOOL=<brenvia_assets> -DFONTS=<font folder> -DSCRATCH=<folder> -DRESOURCES=<resources>
#       -P CheckReproducible.cmake
# Runs the generator into a scratch folder and fails when anything it writes differs from the
# committed copy under resources/.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${TOOL} ${SCRATCH} ${FONTS} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "brenvia_assets failed: ${status}")
endif()

file(GLOB_RECURSE written RELATIVE ${SCRATCH} ${SCRATCH}/*)
set(stale)
foreach(path IN LISTS written)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${path} ${RESOURCES}/${path}
                  RESULT_VARIABLE differs)
  if(differs)
    list(APPEND stale ${path})
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "resources out of date: ${stale}; run scripts/make-assets.sh")
endif()
list(LENGTH written count)
message(STATUS "${count} generated files match resources/")
