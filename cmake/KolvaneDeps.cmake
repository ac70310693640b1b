# Third-party packages, all from Debian (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

pkg_check_modules(TINYXML IMPORTED_TARGET tinyxml)
pkg_check_modules(CAIRO IMPORTED_TARGET cairo)
pkg_check_modules(X11 IMPORTED_TARGET x11)
pkg_check_modules(XTST IMPORTED_TARGET xtst)
pkg_check_modules(SNDFILE IMPORTED_TARGET sndfile)
pkg_check_modules(EBUR128 IMPORTED_TARGET libebur128)

# stb ships headers only (libstb-dev).
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb)
