# The engine's C interface against z3's C interface: terms built per second
# and small create/assert/solve/destroy cycles; prints the ratios.
find_library(Z3_LIBRARY z3)
if(TARGET drvk_api AND Z3_LIBRARY)
  add_executable(bench_drvk_api drvk_api_bench.cpp)
  target_include_directories(bench_drvk_api PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_drvk_api PRIVATE drvk_api ${Z3_LIBRARY})
endif()
