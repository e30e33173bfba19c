brenvia_bench(friend_list_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FriendListBench.cpp
              ${CMAKE_CURRENT_LIST_DIR}/FriendListSetup.cpp
              ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp LIBS brenvia_app)
target_compile_definitions(friend_list_bench PRIVATE BRENVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# A headless picture of the friend list (not a benchmark): see FriendListRender.cpp.
add_executable(friend_list_render ${CMAKE_CURRENT_LIST_DIR}/FriendListRender.cpp
               ${CMAKE_CURRENT_LIST_DIR}/FriendListSetup.cpp)
target_link_libraries(friend_list_render PRIVATE brenvia_app)
target_include_directories(friend_list_render PRIVATE ${CMAKE_SOURCE_DIR}/bench)
target_compile_definitions(friend_list_render PRIVATE BRENVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
