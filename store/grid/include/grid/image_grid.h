#pragma once

#include <QString>

#include <optional>

namespace pictrail {

// Edge of the square tiles a map image is cut into.
inline constexpr int kGridTileSize = 240;

// Cuts an image into the grid layout in `gridFolder` (created when missing): "full", "image_%d.jpg" tiles of
// all levels, "thumbnail.jpg", "index". False when the image cannot be decoded or "full" cannot be saved;
// `error` then receives "Can not open image file %s" with the path (the caller shows it).
bool BuildImageGrid(const QString &imageFile, const QString &gridFolder, QString *error = nullptr);

// Deletes and recreates "imagegrid" in `baseFolder` and builds a grid, named like the image file (its full
// file name), for every file of `baseFolder`/"image" whose extension names a map image type. False when
// "imagegrid" cannot be made; a map image that cannot be decoded just gets no grid.
bool RebuildImageGrids(const QString &baseFolder);

// The path of "full" in a grid folder, rebuilt from the level-0 tiles first when missing; empty when it
// cannot be had.
QString FullImagePath(const QString &gridFolder);

// Copies `sourceFile` into `targetFolder` under its own name or, when taken, the title with 1, 2, ...
// appended before the extension, at most 1000 tries; returns the name used, empty when all are taken or
// the copy failed.
QString AddMapImageFile(const QString &sourceFile, const QString &targetFolder);

// The layout of a grid: its tiles' edge, the full image's size, and how many levels of halves it holds.
struct ImageGridLayout_S {
    int tileSize = 0;
    int width = 0;
    int height = 0;
    int levels = 0;
};
// None when the grid's index is missing or damaged.
std::optional<ImageGridLayout_S> ReadImageGridLayout(const QString &gridFolder);
// The file of tile `number`, counted from 1: level 0's tiles first, row by row, then those of each halved
// level.
QString ImageGridTilePath(const QString &gridFolder, int number);

// Whether a file's extension (lower-cased) names a map image type, and this build can decode that type.
bool IsMapImageFile(const QString &path);

} // namespace pictrail
