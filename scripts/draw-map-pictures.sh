#!/bin/sh
# Draws the map pages' pictures under data/ (tool-bar buttons, the selection ring, and the pictures
# of the information pages) with ImageMagick, so that each one can be changed here and drawn again.
# The output carries no metadata, so drawing again writes the same bytes.
#   scripts/draw-map-pictures.sh
set -eu
cd "$(dirname "$0")/.."

if command -v magick >/dev/null; then IM=magick; else IM=convert; fi
buttons=data/imgctrl/images
res=data/Res
mkdir -p "$buttons" "$res"

# draw FILE WIDTHxHEIGHT DRAW-ARGUMENT...: a transparent canvas with the given drawing on it.
draw() {
    file=$1 size=$2
    shift 2
    "$IM" -size "$size" xc:none "$@" -strip "$file"
}

# The five-pointed star of a rating cell whose centre is x,y: a polygon's points, outer radius r.
star() {
    awk -v x="$1" -v y="$2" -v r="$3" 'BEGIN {
        for (i = 0; i < 10; i++) {
            a = -3.14159265 / 2 + i * 3.14159265 / 5
            k = (i % 2) ? r * 0.42 : r
            printf "%.2f,%.2f ", x + k * cos(a), y + k * sin(a)
        }
    }'
}

# A row of five 16-pixel cells, the first FILLED of them in the filled colours: ratings and prices.
row() {
    kind=$1 filled=$2 file=$3
    set --
    for i in 0 1 2 3 4; do
        x=$((i * 16 + 8))
        if [ "$i" -lt "$filled" ]; then
            set -- "$@" -stroke '#9a6c00' -fill '#f5b301'
            ring='#b8891a'
        else
            set -- "$@" -stroke '#a4a4a4' -fill '#e2e2e2'
            ring='#c2c2c2'
        fi
        if [ "$kind" = star ]; then
            set -- "$@" -draw "polygon $(star "$x" 8.6 7.6)"
        else
            # A coin: its rim, and a raised ring round the middle.
            set -- "$@" -draw "circle $x,8 $x,1.2" \
                -fill none -stroke "$ring" -draw "circle $x,8 $x,4"
        fi
    done
    draw "$file" 80x16 -strokewidth 1 "$@"
}

# Reload: three quarters of a circle, turning clockwise into an arrowhead at the top. The gap is
# cut out of a whole ring, since this ImageMagick closes the stroke of an open arc.
draw "$buttons/refresh.png" 24x24 \
    -fill none -stroke '#2f6fb5' -strokewidth 2.6 -draw "circle 12,12 19.5,12" \
    \( -size 24x24 xc:none -fill black -draw "polygon 12,12 8.5,-8 32,-8 32,12" \) \
    -compose DstOut -composite -compose Over \
    -stroke none -fill '#2f6fb5' -draw "polygon 10.9,8.6 9.5,0.8 15.1,3.8"

# Slide show: a landscape picture with a play sign on it.
draw "$buttons/show.png" 24x24 \
    -stroke '#4a5560' -strokewidth 1 -fill '#bfe0f7' -draw "roundrectangle 1.5,3.5 19.5,17.5 1.5,1.5" \
    -stroke none -fill '#5f9e4a' -draw "polygon 2,17 8,9.5 12,14 14.5,11.5 19,17" \
    -fill '#f6c343' -draw "circle 15,7.5 15,5.6" \
    -fill '#2f6fb5' -stroke white -strokewidth 1.2 -draw "circle 17,17 17,10.4" \
    -stroke none -fill white -draw "polygon 15,13.6 15,20.4 21,17"

# The selected marker: a bright ring with a dark edge, so that it shows on light and dark maps.
draw "$buttons/select.png" 64x64 \
    -fill none -stroke '#00000080' -strokewidth 8 -draw "circle 32,32 32,6" \
    -stroke '#ffb300' -strokewidth 4.5 -draw "circle 32,32 32,6"

# A category without an icon: a map pin.
draw "$res/Generic_Type.png" 24x24 \
    -fill '#d9412e' -stroke '#8c2a1d' -strokewidth 1 \
    -draw "path 'M 12,22.5 L 6.1,12.8 A 7,7 0 1 1 17.9,12.8 Z'" \
    -stroke none -fill white -draw "circle 12,9 12,6.2"

# A track: a winding line from a start to an end.
draw "$res/Route_Type.png" 24x24 \
    -fill none -stroke '#2f6fb5' -strokewidth 2.5 -draw "path 'M 4,19.5 C 1,10 14,20 12,12 C 10,4 23,14 20,4.5'" \
    -stroke white -strokewidth 1 -fill '#3a9d3a' -draw "circle 4,19.5 4,16.6" \
    -fill '#d9412e' -draw "circle 20,4.5 20,1.6"

# A note: a sheet with a turned-down corner and lines of writing.
draw "$res/note.png" 24x24 \
    -fill '#fff6b8' -stroke '#a08a3c' -strokewidth 1 -draw "polygon 4.5,2.5 14.5,2.5 19.5,7.5 19.5,21.5 4.5,21.5" \
    -fill '#e3d27a' -draw "polygon 14.5,2.5 14.5,7.5 19.5,7.5" \
    -stroke '#8a7a40' -draw "line 7,11.5 17,11.5" -draw "line 7,14.5 17,14.5" -draw "line 7,17.5 14,17.5"

# Play a sound: a round button with a play sign.
draw "$res/play.png" 32x32 \
    -fill '#2e8b57' -stroke '#1d5c39' -strokewidth 1.5 -draw "circle 16,16 16,1.5" \
    -stroke none -fill white -draw "polygon 12.5,9 12.5,23 24,16"

for n in 0 1 2 3 4 5; do
    row star "$n" "$res/Rating_$n.png"
    row coin "$n" "$res/PriceRating_$n.png"
done
