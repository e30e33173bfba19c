# A headless picture of a layout file (not a benchmark): see LayoutDemo.cpp.
add_executable(layout_demo ${CMAKE_CURRENT_LIST_DIR}/LayoutDemo.cpp)
target_link_libraries(layout_demo PRIVATE brenvia_engine)
target_compile_definitions(layout_demo PRIVATE BRENVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
