#!/usr/bin/env bash
# Installs the Debian packages a job needs; idempotent and quiet when everything is there already.
#   tools/setup.sh main   what the build and a run of the program need (./build.sh main)
#   tools/setup.sh test   those and what the tests, the fuzzers, the benchmarks and the scripts of
#                         tools/ need (./build.sh test, bench and fuzz); the default
# Packages are installed without their recommendations, so whatever is used is named here, even
# where a package only recommends it.
set -euo pipefail

job=${1:-test}
case "$job" in
main | test) ;;
*)
    echo "usage: tools/setup.sh [main|test]" >&2
    exit 2
    ;;
esac

packages=(
    # The build: the compilers, CMake and Ninja, and the libraries the program links.
    cmake ninja-build g++ pkg-config
    zlib1g-dev libtiff-dev libgeotiff-dev libjpeg62-turbo-dev libpng-dev
    libopenjp2-7-dev libjbig-dev libjbig2dec0-dev nettle-dev
    libfreetype-dev libfontconfig-dev fonts-liberation
    # The interactive window (Qt 6 Widgets); Help opens its pages in the desktop's browser with
    # xdg-open.
    qt6-base-dev xdg-utils
    # Scanner access through SANE; the SmartLF scanners' USB channel (libusb-1.0) and the HP
    # Designjet's embedded web server (libcurl).
    libsane-dev libsane1 libusb-1.0-0-dev libcurl4-openssl-dev
    # The main job checks the sample's TIFF and DXF with tiffinfo and ezdxf.
    libtiff-tools python3 python3-ezdxf
)

test_packages=(
    # lld: links the large test binaries several times faster than the default linker.
    lld
    # The tests and the benchmarks (GoogleTest, Google Benchmark).
    libgtest-dev libgmock-dev libbenchmark-dev
    # OpenCV's core and imgproc: only bench/filters runs them beside our filters; no other target
    # needs them, and that benchmark builds without them when they are missing.
    libopencv-imgproc-dev
    # The fuzz build: clang, and the sanitizer and libFuzzer runtimes clang links, which Debian's
    # clang only recommends; llvm gives the symbolizer that puts names in sanitizer stack traces.
    clang libclang-rt-14-dev llvm
    # The lint job (./build.sh lint): clang-tidy finds file operations whose status is dropped.
    clang-tidy
    # The independent readers and writers the tests check against or make fixtures with:
    # tiffinfo/tiffcmp/tiffcp, listgeo, identify/convert/compare, python3 with ezdxf, rsvg-convert,
    # qpdf, opj_compress, pbmtojbg, potrace (benchmarks), pngcheck, djpeg, pcxtoppm and the netpbm tools,
    # wmf2svg and emf2svg-conv (the metafile readers the WMF and EMF writer tests check against),
    # pdftoppm of poppler-utils (renders printed pages to check where the lines fall).
    geotiff-bin imagemagick librsvg2-bin qpdf libwmf-bin emf2svg poppler-utils
    libopenjp2-tools jbigkit-bin potrace pngcheck libjpeg-turbo-progs netpbm
    # img2pdf and tiff2pdf (libtiff-tools): PDF files of other programs for the PDF reader's tests.
    img2pdf
    # hp2xx: the independent HPGL reader the HPGL writer tests check against.
    hp2xx
    # tesseract: the peer the text recognition benchmark (bench/recognition) is measured beside.
    tesseract-ocr tesseract-ocr-eng
    # The fonts tools/make_ocr_data.sh renders the shipped OCR nets and training set from, and the
    # faces it keeps out of training to measure the net on unseen fonts.
    fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35
    fonts-osifont fonts-open-sans fonts-lato fonts-go fonts-crosextra-carlito fonts-roboto-unhinted
    fonts-cantarell fonts-inter fonts-cabin fonts-oxygen fonts-b612 fonts-league-spartan
    fonts-quicksand fonts-jura fonts-hack fonts-sil-andika fonts-linuxlibertine fonts-cmu
    fonts-comfortaa fonts-mplus fonts-manrope fonts-paratype fonts-clear-sans fonts-firacode
    fonts-inconsolata
    # The validation faces of make_ocr_data (--seeds, --evaluate), trained on by no net: sans faces
    # of other designs and geometric and drafting lettering with a single-storey "a" (Beteckna's GS
    # faces, Routed Gothic, Comic Neue, Eurofurence).
    fonts-noto-core fonts-karla fonts-play fonts-adf-gillius fonts-millimetre fonts-dosis fonts-monofur
    fonts-beteckna fonts-routed-gothic fonts-comic-neue fonts-eurofurence
    # The window's scenario tests under a virtual display driven by real X input, with a window
    # manager (openbox) where start-up state matters.
    xvfb xauth xdotool x11-apps openbox
    # tools/convert_folder.sh: many sheets side by side.
    parallel
    # scanimage of sane-utils, with the "test" backend of libsane1, on which the scanning tests
    # acquire pages without a device.
    sane-utils
    # The validators of the installed desktop entry and AppStream metainfo.
    desktop-file-utils appstream
)
if [ "$job" = test ]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: run as root to install packages" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
