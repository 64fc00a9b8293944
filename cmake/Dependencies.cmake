# Imported targets for every library the project uses, found once here.
# Use: plimora::qt (Widgets, Gui, Core), plimora::qt_uitools, plimora::qt_test, plimora::mupdf,
# plimora::curl, plimora::ssh, plimora::httplib, plimora::sqlite, plimora::sodium,
# plimora::mariadb, plimora::gsf, plimora::zlib, plimora::libzip, plimora::libxml2, OpenSSL::SSL, OpenSSL::Crypto,
# nlohmann_json::nlohmann_json, ICU::uc, ICU::i18n.

set(CMAKE_AUTOMOC OFF)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets UiTools Test Network)
add_library(plimora::qt INTERFACE IMPORTED GLOBAL)
target_link_libraries(plimora::qt INTERFACE Qt5::Widgets Qt5::Gui Qt5::Core)
add_library(plimora::qt_uitools INTERFACE IMPORTED GLOBAL)
target_link_libraries(plimora::qt_uitools INTERFACE Qt5::UiTools)
add_library(plimora::qt_test INTERFACE IMPORTED GLOBAL)
target_link_libraries(plimora::qt_test INTERFACE Qt5::Test)

find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
add_library(plimora::curl INTERFACE IMPORTED GLOBAL)
target_link_libraries(plimora::curl INTERFACE CURL::libcurl)
add_library(plimora::zlib INTERFACE IMPORTED GLOBAL)
target_link_libraries(plimora::zlib INTERFACE ZLIB::ZLIB)

if(WIN32)
  # Windows (vcpkg manifest vcpkg.json): the client and the layers below it. The back end with
  # its database and HTTP server, and the compound-file library of the document model, are
  # Linux-only: the Windows client saves through the word processor.
  find_package(libssh CONFIG REQUIRED)
  find_package(unofficial-sqlite3 CONFIG REQUIRED)
  find_package(unofficial-sodium CONFIG REQUIRED)
  find_package(unofficial-libmupdf CONFIG REQUIRED)
  foreach(pair "ssh;ssh" "sqlite;unofficial::sqlite3::sqlite3" "sodium;unofficial-sodium::sodium"
               "mupdf;unofficial::libmupdf::libmupdf")
    list(GET pair 0 name)
    list(GET pair 1 target)
    add_library(plimora::${name} INTERFACE IMPORTED GLOBAL)
    target_link_libraries(plimora::${name} INTERFACE ${target})
  endforeach()
  return()
endif()

pkg_check_modules(PC_SSH REQUIRED IMPORTED_TARGET libssh)
pkg_check_modules(PC_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PC_SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(PC_MARIADB REQUIRED IMPORTED_TARGET libmariadb)
pkg_check_modules(PC_GSF REQUIRED IMPORTED_TARGET libgsf-1)
pkg_check_modules(PC_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(PC_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(PC_LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PC_LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(PC_MUPDF_DEPS REQUIRED IMPORTED_TARGET freetype2 harfbuzz libopenjp2 jbig2dec libjpeg gumbo mujs zlib)
foreach(pair "ssh;PC_SSH" "sqlite;PC_SQLITE" "sodium;PC_SODIUM" "mariadb;PC_MARIADB" "gsf;PC_GSF" "httplib;PC_HTTPLIB" "png;PC_PNG" "libzip;PC_LIBZIP" "libxml2;PC_LIBXML2")
  list(GET pair 0 name)
  list(GET pair 1 pc)
  add_library(plimora::${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(plimora::${name} INTERFACE PkgConfig::${pc})
endforeach()
target_link_libraries(plimora::httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

# MuPDF ships static archives only; its third-party code comes in libmupdf-third.
find_library(MUPDF_LIB NAMES libmupdf.a mupdf REQUIRED)
find_library(MUPDF_THIRD_LIB NAMES libmupdf-third.a mupdf-third REQUIRED)
add_library(plimora::mupdf INTERFACE IMPORTED GLOBAL)
target_link_libraries(plimora::mupdf INTERFACE ${MUPDF_LIB} ${MUPDF_THIRD_LIB} PkgConfig::PC_MUPDF_DEPS m)
