# Writing and extracting a full-size project archive, beside zip and unzip of the same folder.
find_package(SQLite3 REQUIRED)
add_executable(bench-archive bench_archive.cpp)
target_link_libraries(bench-archive PRIVATE pt_archive Qt6::Gui SQLite::SQLite3 benchmark::benchmark)
pictrail_setup_target(bench-archive)
