brenvia_bench(scroll_relayout_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScrollRelayoutBench.cpp
              ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp LIBS brenvia_game)
