# Headless pictures of the app's screens for docs/screens (not a benchmark): see ScreenRenders.cpp.
add_executable(screen_renders ${CMAKE_CURRENT_LIST_DIR}/ScreenRenders.cpp)
target_link_libraries(screen_renders PRIVATE brenvia_app)
target_compile_definitions(screen_renders PRIVATE BRENVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
