# Google Benchmark executable for the processing code.

file(GLOB KD_BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
add_executable(kd_bench ${KD_BENCH_SOURCES})
target_link_libraries(kd_bench PRIVATE kd_core kd_warnings benchmark::benchmark benchmark::benchmark_main)
# The chain rig plays the processor with kd-host's transport.
target_include_directories(kd_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools)

# Renders the benchmark's chain settings to files and compares two renders:
# a check that an optimisation leaves the output unchanged.
add_executable(kd_chain_render ${PROJECT_SOURCE_DIR}/bench/render/ChainRender.cpp)
target_link_libraries(kd_chain_render PRIVATE kd_core kd_warnings)
target_include_directories(kd_chain_render PRIVATE ${PROJECT_SOURCE_DIR}/tools)
