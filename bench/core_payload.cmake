brenvia_bench(payload_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PayloadBench.cpp
              ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp LIBS brenvia_game)
