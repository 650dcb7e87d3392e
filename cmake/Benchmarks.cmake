# Google Benchmark executable for the processing code.

file(GLOB KD_BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
add_executable(kd_bench ${KD_BENCH_SOURCES})
target_link_libraries(kd_bench PRIVATE kd_core kd_warnings benchmark::benchmark benchmark::benchmark_main)
