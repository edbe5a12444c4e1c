#!/usr/bin/env bash
# Makes every shipped OCR data file from fonts of Debian packages (fonts-liberation, fonts-dejavu and
# the other font packages tools/setup.sh lists; fonts-urw-base35 only to report how the net does on
# faces it was not trained on) and puts them in data/: Init.shp (the training set: each character
# as drawn and as a run's thinning leaves it), Standard.net (the first standard recognition net,
# trained on it with seed 1) and Standard2.net (the second: of the nets of seeds 2 to 8, the one
# that, read with the first as recognition reads two standard nets, reads the validation faces
# best; the faces measured by bench_ocr play no part in the choice). A rerun gives the same bytes;
# it trains 8 nets, about seven minutes.
#
#   tools/make_ocr_data.sh [build-dir]        (default build/ocr-data, a Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ocr-data}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANTA_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target make_ocr_data >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/tools/ocr_data/make_ocr_data" --out "$out" --seed 1 --second-seeds 7
for f in Init.shp Standard.net Standard2.net; do
    cp "$out/$f" "data/.$f.new" && mv "data/.$f.new" "data/$f"
done
echo "make_ocr_data.sh: data/Init.shp, data/Standard.net and data/Standard2.net written"
# The proof-reading word list comes from our own word list.
tools/make_dictionary.sh
