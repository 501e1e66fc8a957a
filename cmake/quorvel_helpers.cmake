# Build helpers shared by every folder.
#
# The App library is assembled from one static module per folder so that each
# folder builds and is tested on its own; App links every module whole.

define_property(GLOBAL PROPERTY QUORVEL_APP_MODULES
  BRIEF_DOCS "App modules" FULL_DOCS "Static libraries linked whole into App")

# quorvel_app_module(<name> [DEPS <targets>...])
# Every .cpp/.h below the calling folder becomes part of the static library
# app_<name>, which App links whole. DEPS names other modules or libraries.
function(quorvel_app_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(app_${name} STATIC ${srcs})
  target_include_directories(app_${name} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(app_${name} PUBLIC quorvel_qt ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QUORVEL_APP_MODULES app_${name})
endfunction()

# An AddressSanitizer build is asked for through the compiler flags.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  set(QUORVEL_SANITIZE_ADDRESS ON)
endif()

# quorvel_test(<name> [NATIVE] [SHORT_LEAK_STACKS] [TIME_LIMIT <seconds>] SOURCES <files>... LIBS <targets>...)
# A GoogleTest program run by CTest, headless. Qt tests run inside a
# QGuiApplication (tests/support); NATIVE ones are plain C++ with gtest's main.
# SHORT_LEAK_STACKS: under AddressSanitizer, allocations keep the fast
# unwinder's stacks (the full one hangs inside Mesa's GL calls).
# TIME_LIMIT: each test's limit, for tests that walk many pages (120 s else).
function(quorvel_test name)
  cmake_parse_arguments(ARG "NATIVE;SHORT_LEAK_STACKS" "TIME_LIMIT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_NATIVE)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE quorvel_test_support ${ARG_LIBS} GTest::gtest GTest::gmock)
  endif()
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  # The test bodies need no -O2 (the code under test keeps it in its own
  # libraries); -O1 compiles them in about two thirds of the time.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  set(test_env "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QUORVEL_BLE_BACKEND=simulated")
  if(QUORVEL_SANITIZE_THREAD)
    # The system's Qt, D-Bus and PipeWire libraries are not instrumented: their
    # own locks are invisible, so accesses they make through intercepted calls
    # (malloc, memcpy, memcmp) on a thread of theirs are not judged.
    list(APPEND test_env "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan_qt.supp:ignore_noninstrumented_modules=1")
  endif()
  set(time_limit 120)
  if(ARG_TIME_LIMIT)
    set(time_limit ${ARG_TIME_LIMIT})
  endif()
  if(QUORVEL_SANITIZE_ADDRESS)
    # Leaks inside the system libraries are matched by their functions, which
    # the system's Qt (built without frame pointers) hides from the fast
    # unwinder; the full one costs time, hence the longer limit.
    set(leak_options "suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan_system.supp")
    if(NOT ARG_SHORT_LEAK_STACKS)
      string(APPEND leak_options ":fast_unwind_on_malloc=0")
    endif()
    list(APPEND test_env "LSAN_OPTIONS=${leak_options}")
    if(time_limit LESS 600)
      set(time_limit 600)
    endif()
  endif()
  # The environment goes in front of the program (`cmake -E env`), for its
  # listing and for every test: a list handed to the discovered tests'
  # ENVIRONMENT property reaches them cut after its first entry, taking the
  # time limit with it.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${test_env}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${time_limit})
endfunction()

# quorvel_bench(<name> [QT_MAIN] SOURCES <files>... LIBS <targets>...)
# QT_MAIN: the program's main is the shared one that runs the benchmarks
# inside a QCoreApplication. bench/ is on every program's include path (its
# support/ helpers).
function(quorvel_bench name)
  cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_QT_MAIN)
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/bench/support/qt_bench_main.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# Links the Qt-free colour engine whole, so that a lookup of its C functions
# by name in the running process finds them.
function(quorvel_link_native target)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,quorvel_native>")
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()
