# Shared compile settings for every Quillon target.

# The warnings alone, for build tools that run during the build and so must
# not carry the sanitizers (tools/skinmaker).
add_library(quillon_warnings INTERFACE)
target_compile_options(quillon_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
if(QUILLON_WERROR)
    target_compile_options(quillon_warnings INTERFACE -Werror)
endif()

add_library(quillon_options INTERFACE)
target_link_libraries(quillon_options INTERFACE quillon_warnings)
if(QUILLON_SANITIZE)
    target_compile_options(quillon_options INTERFACE -fsanitize=address,undefined
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(quillon_options INTERFACE -fsanitize=address,undefined)
endif()
if(QUILLON_TSAN)
    target_compile_options(quillon_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(quillon_options INTERFACE -fsanitize=thread)
endif()
if(QUILLON_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QUILLON_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
    endif()
    # Coverage for libFuzzer in our code; the fuzz executables link the fuzzer itself.
    target_compile_options(quillon_options INTERFACE -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
    target_link_options(quillon_options INTERFACE -fsanitize=address)
endif()
target_compile_definitions(quillon_options INTERFACE
    QUILLON_VERSION="${PROJECT_VERSION}" QUILLON_BUILD="${QUILLON_BUILD_NUMBER}")

# quillon_add_library(<name> SOURCES ... [LINKS ...])
# Creates the static library of one source folder with the shared settings.
function(quillon_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC quillon_options ${ARG_LINKS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
endfunction()

# A folder without sources yet still provides its target, so that links can be
# declared once and stay valid as the folder fills.
function(quillon_add_folder_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    if(ARG_SOURCES)
        quillon_add_library(${name} SOURCES ${ARG_SOURCES} LINKS ${ARG_LINKS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE quillon_options ${ARG_LINKS})
    endif()
endfunction()
