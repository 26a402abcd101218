# Every third-party piece the build needs, found once for all subsystems.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core)
find_package(SQLite3 REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

# mbed TLS 2.28 ships neither CMake nor pkg-config files.
find_path(MBEDTLS_INCLUDE_DIR mbedtls/ssl.h REQUIRED)
find_library(MBEDTLS_LIB mbedtls REQUIRED)
find_library(MBEDX509_LIB mbedx509 REQUIRED)
find_library(MBEDCRYPTO_LIB mbedcrypto REQUIRED)
add_library(kavo_mbedtls INTERFACE)
target_include_directories(kavo_mbedtls INTERFACE ${MBEDTLS_INCLUDE_DIR})
target_link_libraries(kavo_mbedtls INTERFACE ${MBEDTLS_LIB} ${MBEDX509_LIB} ${MBEDCRYPTO_LIB})

# OpenSSL serves only the controller simulator and the tests; kavo itself
# loads libcrypto at run time and never links it.
find_package(OpenSSL 3 REQUIRED)

if(KAVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KAVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
find_package(Threads REQUIRED)
