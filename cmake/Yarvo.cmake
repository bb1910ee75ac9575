# The warnings every target of the project is built with (libraries, program,
# tests, benches); any warning fails the build. Qt's and GoogleTest's headers
# come in through imported targets, whose include folders are system folders,
# so their own warnings stay out.
set(YARVO_WARNINGS -Wall -Wextra -Wshadow -Wpedantic -Werror)
function(yarvo_warnings target)
  target_compile_options(${target} PRIVATE ${YARVO_WARNINGS})
endfunction()

# Each logic folder is one static library of the .cpp files beneath it
# (its ui/ folder excluded); each ui/ folder is one more library. After the
# folder come the libraries it uses: PUBLIC ones its headers include, PRIVATE
# ones only its .cpp files use (so they stay out of its users' sight). Every
# logic library's headers use Qt Core, every window library's Qt Widgets.
function(yarvo_logic_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/${dir}/ui/")
  yarvo_make_library(yarvo_${name} "${srcs}" Qt6::Core ${ARGN})
endfunction()

function(yarvo_ui_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  yarvo_make_library(yarvo_${name} "${srcs}" Qt6::Widgets ${ARGN})
endfunction()

function(yarvo_make_library target srcs)
  cmake_parse_arguments(LIB "" "" "PUBLIC;PRIVATE" ${ARGN})
  set(public ${LIB_UNPARSED_ARGUMENTS} ${LIB_PUBLIC})
  set(has_cpp FALSE)
  foreach(s IN LISTS srcs)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${public} PRIVATE ${LIB_PRIVATE})
    yarvo_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${public})
  endif()
endfunction()

# One test program per tests/<folder>, from every .cpp beneath it.
# Options: EXCLUDE <subfolder> leaves a subfolder to a suite of its own;
# RUN_SERIAL runs the suite's tests alone (timing-sensitive peers such as a
# pseudo-terminal); PLATFORM sets the Qt platform (default: offscreen);
# FILTER limits the tests run there. XSCREENS runs the tests that XFILTER
# names once more for each screen size given ("800x600"), each run on a
# private Xvfb with the openbox window manager (test names end in @size).
function(yarvo_test_suite name dir)
  cmake_parse_arguments(SUITE "RUN_SERIAL" "EXCLUDE;PLATFORM;FILTER;XFILTER" "XSCREENS" ${ARGN})
  if(NOT SUITE_PLATFORM)
    set(SUITE_PLATFORM offscreen)
  endif()
  set(ARGN ${SUITE_UNPARSED_ARGUMENTS})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(SUITE_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${dir}/${SUITE_EXCLUDE}/")
  endif()
  if(NOT srcs)
    return()
  endif()
  set(serial_prop "")
  if(SUITE_RUN_SERIAL)
    set(serial_prop RUN_SERIAL TRUE)
  endif()
  add_executable(${name}_tests ${srcs} ${CMAKE_CURRENT_SOURCE_DIR}/support/test_main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/TestSupport.cpp)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  yarvo_warnings(${name}_tests)
  target_link_libraries(${name}_tests PRIVATE ${ARGN} Qt6::Test GTest::gtest)
  target_compile_definitions(${name}_tests PRIVATE
    YARVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" YARVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(filter "")
  if(SUITE_FILTER)
    set(filter TEST_FILTER ${SUITE_FILTER})
  endif()
  gtest_discover_tests(${name}_tests
    DISCOVERY_TIMEOUT 60 ${filter}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${SUITE_PLATFORM}" TIMEOUT 300 ${serial_prop})
  if(SUITE_XSCREENS)
    pkg_check_modules(XLIBS REQUIRED IMPORTED_TARGET x11 xcb)
    target_sources(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support/XSession.cpp)
    target_link_libraries(${name}_tests PRIVATE PkgConfig::XLIBS)
    target_compile_definitions(${name}_tests PRIVATE YARVO_TEST_XSESSION)
    foreach(screen IN LISTS SUITE_XSCREENS)
      gtest_discover_tests(${name}_tests
        DISCOVERY_TIMEOUT 60 TEST_SUFFIX "@${screen}" TEST_FILTER ${SUITE_XFILTER}
        PROPERTIES ENVIRONMENT "YARVO_TEST_XSCREEN=${screen}" TIMEOUT 300)
    endforeach()
  endif()
endfunction()

# Sanitizers for every target (libraries, tests, program, benches), e.g.
# -DYARVO_SANITIZE=address,undefined or -DYARVO_SANITIZE=thread. Undefined
# behaviour aborts instead of printing and going on, so a finding fails its test.
set(YARVO_SANITIZE "" CACHE STRING "Sanitizers to build with (-fsanitize=...), empty for none")
if(YARVO_SANITIZE)
  add_compile_options(-fsanitize=${YARVO_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${YARVO_SANITIZE})
  if(YARVO_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
    add_link_options(-fno-sanitize-recover=undefined)
  endif()
endif()
