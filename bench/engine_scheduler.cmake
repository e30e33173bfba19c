brenvia_bench(engine_scheduler SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_scheduler.cpp
              LIBS brenvia_engine)
