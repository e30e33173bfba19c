brenvia_bench(render_frame_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderFrameBench.cpp
              ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp ${CMAKE_CURRENT_LIST_DIR}/FrameCheck.cpp
              ${CMAKE_CURRENT_LIST_DIR}/TintedSurface.cpp LIBS brenvia_engine PkgConfig::CAIRO)
