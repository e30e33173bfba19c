# A headless picture of the drawing path (not a benchmark): see RenderDemo.cpp.
add_executable(render_demo ${CMAKE_CURRENT_LIST_DIR}/RenderDemo.cpp)
target_link_libraries(render_demo PRIVATE brenvia_engine)
target_compile_definitions(render_demo PRIVATE BRENVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
