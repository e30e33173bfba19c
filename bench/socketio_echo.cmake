# Our Socket.IO client, through the director's loop as in the game, against the official JavaScript
# client, both against one socket.io server.
brenvia_bench(socketio_echo
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/socketio_echo/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp
    ${CMAKE_SOURCE_DIR}/tests/interop/support/NodeProcess.cpp
  LIBS brenvia_platform brenvia_engine)
target_include_directories(socketio_echo PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(socketio_echo PRIVATE BRENVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
