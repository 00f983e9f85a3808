# One static library per source folder, made of every .cpp in it. Headers are included by their
# path from the source root ("platform/core/Format.h"); the layering test checks that a folder
# includes only the folders below it.
function(mq_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT _src)
    set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_stub} "// no sources yet\n")
    set(_src ${_stub})
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest executable per test folder; every .cpp in the folder belongs to it.
function(mq_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    MQ_TESTDATA_DIR="${MQ_TESTDATA_DIR}"
    MQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MQ_TESTDATA_DIR=${MQ_TESTDATA_DIR}"
    TIMEOUT 900)
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt (tools, benchmarks, fuzz targets).
function(mq_add_subfolders)
  file(GLOB _dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_d ${_dirs})
    if(IS_DIRECTORY ${_d} AND EXISTS ${_d}/CMakeLists.txt)
      add_subdirectory(${_d})
    endif()
  endforeach()
endfunction()

# One libFuzzer target, fuzz-<name>, from fuzz-<name>.cpp in the current folder (only with
# -DMQ_FUZZ=ON and clang). Every library is built with coverage instrumentation in that build
# (see the top-level file), or the fuzzer would be blind.
function(mq_fuzz name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(fuzz-${name} fuzz-${name}.cpp)
  target_link_libraries(fuzz-${name} PRIVATE ${ARG_DEPS})
  target_compile_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(mq-fuzz-all fuzz-${name})
endfunction()
