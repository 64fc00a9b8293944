# The Windows check: the layers below the window cross-built with Debian's MinGW-w64 and the
# Windows libraries Debian has (zlib), the COM tests run under Wine. Debian has no MinGW
# build of Qt, ICU, curl, OpenSSL, libssh, libsodium, SQLite, libgsf or MuPDF: the product
# keeps those libraries (cmake/Dependencies.cmake, vcpkg.json); the check leaves out the
# files that need them, and answers the few ICU calls of core with a stand-in of its own.
if(NOT WIN32 OR MSVC)
  message(FATAL_ERROR "PLIMORA_WINDOWS_CHECK is the MinGW-w64 cross build: use -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake")
endif()

# Folders the check builds (tests/windows: the word-processor stand-in, the COM tests and the
# updater's folder exchange).
set(PLIMORA_CHECK_DIRS core hwp automation equation engine tools/plimora-updater tests/windows bench/windows)

set(ZLIB_USE_STATIC_LIBS ON)  # programs carry everything (-static)
find_package(ZLIB REQUIRED)
add_library(plimora::zlib INTERFACE IMPORTED GLOBAL)
target_link_libraries(plimora::zlib INTERFACE ZLIB::ZLIB)

# nlohmann/json is header-only: Debian's copy, seen through a folder that holds nothing else
# (the Linux include folder itself must stay out of a cross build).
set(PLIMORA_CHECK_JSON_INCLUDE /usr/include CACHE PATH "Folder holding nlohmann/json.hpp")
set(json_dir ${CMAKE_BINARY_DIR}/check-include)
if(NOT EXISTS ${json_dir}/nlohmann/json.hpp)
  file(MAKE_DIRECTORY ${json_dir})
  file(CREATE_LINK ${PLIMORA_CHECK_JSON_INCLUDE}/nlohmann ${json_dir}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${json_dir})

# GoogleTest from Debian's source copy.
set(PLIMORA_CHECK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${PLIMORA_CHECK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Check-only stand-in for ICU: the four character-property calls of core/unicode_class.cpp,
# answered by Windows' own NLS functions (tests/windows/icu_standin). The product links ICU.
add_library(plimora_check_icu_standin STATIC ${PROJECT_SOURCE_DIR}/tests/windows/icu_standin/uchar_standin.cpp)
target_include_directories(plimora_check_icu_standin PUBLIC ${PROJECT_SOURCE_DIR}/tests/windows/icu_standin)
plimora_warnings(plimora_check_icu_standin)
add_library(ICU::uc INTERFACE IMPORTED GLOBAL)
target_link_libraries(ICU::uc INTERFACE plimora_check_icu_standin)

# Programs run under Wine (the toolchain's emulator) with a prefix of the build's own.
set(PLIMORA_CHECK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the check's tests")
