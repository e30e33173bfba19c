brenvia_bench(node_frame_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/NodeFrameBench.cpp
              ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp ${CMAKE_CURRENT_LIST_DIR}/FrameCheck.cpp
              ${CMAKE_CURRENT_LIST_DIR}/TintedSurface.cpp LIBS brenvia_engine PkgConfig::CAIRO)
target_compile_definitions(node_frame_bench PRIVATE BRENVIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
