# Every library the build needs is looked for here, once, before any folder
# uses it. A missing one stops the configuration with the Debian package
# that provides it (scripts/setup installs them all), rather than leaving a
# program or a test suite out without a word.
find_package(PkgConfig QUIET)

# Stops the configuration when `found` is false.
function(pictorix_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "${what} not found: install ${package} "
                        "(scripts/setup installs every build and test dependency)")
  endif()
endfunction()

# Looks a pkg-config module up; its imported target is PkgConfig::<prefix>.
macro(pictorix_require_module prefix module package)
  pictorix_require(PkgConfig_FOUND "pkg-config" "pkg-config")
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  pictorix_require(${prefix}_FOUND "${module} (pkg-config)" "${package}")
endmacro()

find_package(fmt QUIET)
pictorix_require(fmt_FOUND "{fmt}" "libfmt-dev")
find_package(CLI11 CONFIG QUIET)
pictorix_require(CLI11_FOUND "CLI11" "libcli11-dev")
find_package(nlohmann_json QUIET)
pictorix_require(nlohmann_json_FOUND "nlohmann_json" "nlohmann-json3-dev")
pictorix_require_module(BLKID blkid libblkid-dev)
pictorix_require_module(DBUS dbus-1 libdbus-1-dev)

if(PICTORIX_DESKTOP)
  find_package(Qt6 QUIET COMPONENTS Widgets DBus Test Network Concurrent Multimedia MultimediaWidgets)
  pictorix_require(Qt6_FOUND "Qt 6 (Widgets, DBus, Test, Network, Concurrent, Multimedia)"
                   "qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev")
  pictorix_require_module(LIBUDEV libudev libudev-dev)
endif()

if(PICTORIX_TESTS)
  find_package(GTest QUIET)
  pictorix_require(GTest_FOUND "GoogleTest" "libgtest-dev libgmock-dev")
  # The failing disk of the fault tests is a FUSE file system.
  pictorix_require_module(FUSE3 fuse3 libfuse3-dev)
endif()

if(PICTORIX_BENCH)
  find_package(benchmark QUIET)
  pictorix_require(benchmark_FOUND "Google Benchmark" "libbenchmark-dev")
endif()
