# vlm_library(<name> DEPS <targets...>)
# Builds libs/<name>/src/*.cpp into the static library vlm_<name> with the public
# include folder libs/<name>/include, and every tests/*_test.cpp into its own
# GoogleTest program registered with CTest (so one broken test file never stops
# the others from building).
function(vlm_library name)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(vlm_${name} STATIC ${srcs})
  target_include_directories(vlm_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(vlm_${name} PUBLIC ${A_DEPS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    set(exe ${name}_${n})
    add_executable(${exe} ${t})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE vlm_${name} ${A_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "VLM_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()
