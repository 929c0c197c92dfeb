# qx_strict(TARGET) : warnings are errors in the Release and the sanitizer configurations
function(qx_strict target)
  if(QX_WERROR AND (CMAKE_BUILD_TYPE STREQUAL "Release" OR QX_SANITIZE))
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# qx_module(NAME SOURCES... [DEPS ...]) : one static library per module, include root src/
function(qx_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(qx_${name} STATIC ${ARG_SOURCES})
  target_include_directories(qx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qx_${name} PUBLIC ${ARG_DEPS})
  qx_strict(qx_${name})
endfunction()

# qx_test(NAME SOURCES... DEPS ... [PROPERTIES PROP VALUE...]) : one GoogleTest executable
# registered with CTest; PROPERTIES are set on each of its tests (a fixture they need, say)
function(qx_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  qx_strict(${name})
  target_compile_definitions(${name} PRIVATE
    QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QX_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  if(ARG_PROPERTIES)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60
                         PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
