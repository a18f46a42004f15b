# A KMZ package of 300 twelve-megapixel photos beside ImageMagick and zip; GPX, NMEA and KML of a full log.
add_executable(bench-export bench_export.cpp)
target_link_libraries(bench-export PRIVATE pt_export Exiv2::exiv2lib)
target_compile_definitions(bench-export PRIVATE PICTRAIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
pictrail_setup_target(bench-export)
