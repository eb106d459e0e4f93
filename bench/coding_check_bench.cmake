# The cost of the --verify check per file (bench/README.md). Included from
# bench/CMakeLists.txt; needs Google Benchmark (Debian libbenchmark-dev).
find_package(benchmark REQUIRED)
add_executable(coding_check_bench ${CMAKE_CURRENT_LIST_DIR}/coding_check_bench.cpp)
target_link_libraries(coding_check_bench PRIVATE vestralo_core benchmark::benchmark)
target_compile_definitions(coding_check_bench PRIVATE
  VESTRALO_CORPUS_DIR="${PROJECT_SOURCE_DIR}/tests/data/corpus")
