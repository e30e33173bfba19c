# A headless picture of the drawing nodes (not a benchmark): see Gallery.cpp.
add_executable(gallery ${CMAKE_CURRENT_LIST_DIR}/Gallery.cpp)
target_link_libraries(gallery PRIVATE brenvia_engine)
target_compile_definitions(gallery PRIVATE BRENVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
