# Numbers and floating point of the engine against GMP, MPFR and the FPU.
find_library(MPFR_LIBRARY mpfr REQUIRED)
vesko_bench(bench_utils_numbers SOURCES utils_numbers.cpp DEPS drvk_utils)
vesko_bench(bench_utils_float SOURCES utils_float.cpp
            DEPS drvk_utils ${MPFR_LIBRARY})
