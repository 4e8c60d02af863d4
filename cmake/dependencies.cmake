# Third-party packages, all from Debian. Each is found once, here.

find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
find_package(Boost 1.74 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(GTest REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(nlohmann_json 3 REQUIRED)
find_program(SWIG_EXECUTABLE swig REQUIRED)

find_path(GMP_INCLUDE_DIR gmpxx.h REQUIRED)
find_library(GMP_LIBRARY gmp REQUIRED)
find_library(GMPXX_LIBRARY gmpxx REQUIRED)
add_library(vesko_gmp INTERFACE)
target_include_directories(vesko_gmp SYSTEM INTERFACE ${GMP_INCLUDE_DIR})
target_link_libraries(vesko_gmp INTERFACE ${GMPXX_LIBRARY} ${GMP_LIBRARY})
add_library(GMP::gmpxx ALIAS vesko_gmp)

find_package(FLEX 2.6)
find_package(BISON 3.8)
