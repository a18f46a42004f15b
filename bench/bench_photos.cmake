# Photos at full size: positions into 300 JPEGs of 12 megapixels beside exiftool, thumbnails of 24-megapixel
# JPEGs beside vipsthumbnail and ImageMagick, matching 10,000 photos to a long track, and the peak memory of
# adding a folder of 1,000 photos.
add_executable(bench-photos bench_photos.cpp)
target_link_libraries(bench-photos PRIVATE pt_photo Exiv2::exiv2lib)
target_compile_definitions(bench-photos PRIVATE PICTRAIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
pictrail_setup_target(bench-photos)
