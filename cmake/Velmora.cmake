# Shared build helpers.

# Warnings are errors in our own code (not in generated or third-party code).
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)
endfunction()

# A static library of ours: PIC, hidden symbols, our warnings.
function(velmora_library name)
  add_library(${name} STATIC ${ARGN})
  velmora_warnings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A platform library: shared, so that a process holds exactly one copy of it
# whoever links it (host, plug-ins, server, tests). Everything it defines is
# visible: window handles, the event routing, the class registry and the
# message-box seam are process-wide state that every library reaches. All
# platform libraries land in one folder that the others find through their
# $ORIGIN-relative run path.
function(velmora_platform_library name)
  add_library(${name} SHARED ${ARGN})
  velmora_warnings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET default
    C_VISIBILITY_PRESET default
    VISIBILITY_INLINES_HIDDEN OFF
    LIBRARY_OUTPUT_DIRECTORY ${VELMORA_LIBRARY_DIR}
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# A GoogleTest program registered with CTest. Tests run from the build tree
# with the offscreen Qt platform so that no display is needed, from a pinned
# locale and registry (tests/PinnedEnvironment.cpp). ENV names one
# more setting of their environment as NAME=value (one only: the test
# discovery splits list-valued properties). PREFIX starts the name of every
# test of the program ("host." lets "ctest -R host" select them).
function(velmora_test name)
  cmake_parse_arguments(T "" "ENV;PREFIX" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  velmora_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_test_environment GTest::gtest GTest::gtest_main)
  set(extra)
  if(T_ENV)
    string(FIND "${T_ENV}" "=" equals)
    string(SUBSTRING "${T_ENV}" 0 ${equals} variable)
    math(EXPR start "${equals} + 1")
    string(SUBSTRING "${T_ENV}" ${start} -1 value)
    set(modification "${variable}=set:${value}")
    set(extra ENVIRONMENT_MODIFICATION "${modification}")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${T_PREFIX}"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${extra} LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# A Google Benchmark program.
function(velmora_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  velmora_warnings(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
