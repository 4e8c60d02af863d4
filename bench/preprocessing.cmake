# Assertion preprocessing against z3's simplify and solve-eqs tactics; a
# plain program (it runs the peer in the same run and prints the ratios).
add_executable(bench_preprocessing preprocessing_bench.cpp
               ${PROJECT_SOURCE_DIR}/tests/engine/preprocessing/pipeline.cpp)
target_include_directories(bench_preprocessing PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_preprocessing PRIVATE drvk_preprocessing
                      drvk_smtlib drvk_config)
target_compile_definitions(bench_preprocessing PRIVATE
    VESKO_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data")
