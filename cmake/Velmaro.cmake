# Headers that almost every translation unit parses: compiled once per target.
set(VLM_PCH_LIBRERIA <string> <string_view> <vector> <map> <optional> <functional> <memory> <filesystem>
    <nlohmann/json.hpp>)
set(VLM_PCH_PROVE ${VLM_PCH_LIBRERIA} <gtest/gtest.h>)

# vlm_library(<name> DEPS <targets...> [TEST_DEPS <targets...>])
# Builds libs/<name>/src/*.cpp into the static library vlm_<name> with the public
# include folder libs/<name>/include, and every tests/*_test.cpp into the one
# GoogleTest program <name>_test, registered test by test with CTest.
function(vlm_library name)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(vlm_${name} STATIC ${srcs})
  target_include_directories(vlm_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(vlm_${name} PUBLIC ${A_DEPS})
  target_precompile_headers(vlm_${name} PRIVATE ${VLM_PCH_LIBRERIA})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    set(exe ${name}_test)
    add_executable(${exe} ${tests})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE vlm_${name} ${A_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_precompile_headers(${exe} PRIVATE ${VLM_PCH_PROVE})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "VLM_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
endfunction()

# vlm_incorpora_testi(<library> <folder> <ext> <namespace> <header>)
# Compiles every <folder>/*.<ext> of the calling library into the generated header
# <header> (under the library's generated/ include folder) as raw-string constants in
# <namespace>, rebuilt when a file changes, and makes <library> depend on it.
function(vlm_incorpora_testi libreria cartella ext spazio intestazione)
  file(GLOB testi CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${cartella}/*.${ext})
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated/${intestazione})
  file(RELATIVE_PATH origine ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${cartella})
  add_custom_command(OUTPUT ${gen}
    COMMAND ${CMAKE_COMMAND} -DOUT=${gen} -DIN_DIR=${CMAKE_CURRENT_SOURCE_DIR}/${cartella} -DEXT=${ext}
      -DNAMESPACE=${spazio} -DORIGINE=${origine} -P ${CMAKE_SOURCE_DIR}/cmake/incorpora_testi.cmake
    DEPENDS ${testi} ${CMAKE_SOURCE_DIR}/cmake/incorpora_testi.cmake)
  add_custom_target(${libreria}_testi_incorporati DEPENDS ${gen})
  add_dependencies(${libreria} ${libreria}_testi_incorporati)
endfunction()
