# One library per module folder: every .cpp/.c below it, except tests/, bench/, fuzz/
# and the folders named in EXCLUDE (which hold libraries of their own).
function(tolva_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/(tests|bench|fuzz)/")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # A module that has only headers so far.
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} ${scope} ${ARG_DEPS})
endfunction()

# Tests run with a home of their own: the developer's login profile would make every shell
# the tests start slow and unlike a fresh machine's, and their shells' history and files
# would land in the real home. Git still needs an identity there.
set(TOLVA_TEST_HOME ${PROJECT_BINARY_DIR}/test-home)
file(MAKE_DIRECTORY ${TOLVA_TEST_HOME})
file(WRITE ${TOLVA_TEST_HOME}/.gitconfig "[user]\n\tname = Tolva Tests\n\temail = tests@tolva.invalid\n")
# Nor do they reach anything else of the user's: the folders the user's environment may name
# (git's configuration among them), the machine's git configuration, the runtime folder with
# its sockets (the application's own, ssh's masters, the session manager's), and the session
# bus with the keyring and notifications on it. A test that needs a bus starts its own.
set(TOLVA_TEST_RUNTIME ${PROJECT_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${TOLVA_TEST_RUNTIME})
file(CHMOD ${TOLVA_TEST_RUNTIME} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(TOLVA_TEST_ENVIRONMENT
  QT_QPA_PLATFORM=offscreen HOME=${TOLVA_TEST_HOME} TOLVA_TEST_RUN=1
  XDG_CONFIG_HOME=${TOLVA_TEST_HOME}/.config XDG_DATA_HOME=${TOLVA_TEST_HOME}/.local/share
  XDG_CACHE_HOME=${TOLVA_TEST_HOME}/.cache XDG_STATE_HOME=${TOLVA_TEST_HOME}/.local/state
  GIT_CONFIG_NOSYSTEM=1 XDG_RUNTIME_DIR=${TOLVA_TEST_RUNTIME}
  DBUS_SESSION_BUS_ADDRESS=unix:path=${TOLVA_TEST_RUNTIME}/no-session-bus)

# The module's tests/**/*.cpp (but tests/data/) as one GoogleTest executable, registered with ctest.
# A tests/main.cpp takes the place of GoogleTest's own main (for a QCoreApplication, say);
# QT_MAIN gives the shared main of tests that need a widget application.
function(tolva_tests target)
  cmake_parse_arguments(ARG "QT_MAIN" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/tests/data/")
  if(NOT sources OR TOLVA_FUZZ)
    return()
  endif()
  if(ARG_QT_MAIN)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/cmake/QtTestMain.cpp)
  endif()
  add_executable(${target}_tests ${sources})
  if(ARG_QT_MAIN OR EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp)
    set(gtest_main GTest::gtest)
  else()
    set(gtest_main GTest::gtest_main)
  endif()
  target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_DEPS} ${TOLVA_TEST_SUPPORT} GTest::gmock ${gtest_main})
  target_compile_definitions(${target}_tests PRIVATE
    TOLVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TOLVA_BUILD_DIR="${PROJECT_BINARY_DIR}"
    TOLVA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  # Every test runs through env with its variables: a list handed to gtest_discover_tests as
  # an ENVIRONMENT property would keep only its first entry.
  set_target_properties(${target}_tests PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${TOLVA_TEST_ENVIRONMENT}")
  gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60)
endfunction()

# The module's bench/**/*.cpp as one Google Benchmark executable (run by hand, never by ctest).
# QT_MAIN gives it the shared main that makes a Qt application first.
function(tolva_bench target)
  cmake_parse_arguments(ARG "QT_MAIN" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(NOT sources OR TOLVA_FUZZ)
    return()
  endif()
  if(ARG_QT_MAIN)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/cmake/QtBenchMain.cpp)
  endif()
  add_executable(${target}_bench ${sources})
  target_link_libraries(${target}_bench PRIVATE ${target} ${ARG_DEPS} ${TOLVA_TEST_SUPPORT} benchmark::benchmark)
  target_compile_definitions(${target}_bench PRIVATE
    TOLVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TOLVA_BUILD_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(${target}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# Each fuzz/<name>.cpp as a libFuzzer executable fuzz_<name> in <build>/fuzz/.
function(tolva_fuzz target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT TOLVA_FUZZ)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    add_executable(fuzz_${name} ${source})
    target_link_libraries(fuzz_${name} PRIVATE ${target} ${ARG_DEPS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    add_dependencies(fuzz_all fuzz_${name})
  endforeach()
endfunction()
