# A large map image cut into its grid, beside decoding and re-encoding it once.
add_executable(bench-image-grid bench_image_grid.cpp)
target_link_libraries(bench-image-grid PRIVATE pt_image_grid benchmark::benchmark)
pictrail_setup_target(bench-image-grid)
