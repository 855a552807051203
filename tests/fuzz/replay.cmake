# SPDX-License-Identifier: GPL-3.0-or-later
# Each fuzz target built a second time with replay_main.cpp in place of
# libFuzzer and any compiler: ctest runs it over the target's seed corpus
# and over the inputs of tests/data/crashers/ that name it, so `make test`
# (and `make test-sanitize`) keep every kept input passing.
# A crasher's file name starts with its target's name without "_fuzz" and a
# dash: volume-mft-huge-hole is an input of volume_fuzz.
set(_fuzz_dir ${CMAKE_SOURCE_DIR}/tests/fuzz)
set(_crashers_dir ${CMAKE_SOURCE_DIR}/tests/data/crashers)
file(GLOB _fuzz_sources CONFIGURE_DEPENDS ${_fuzz_dir}/*_fuzz.cpp)
file(GLOB _crashers CONFIGURE_DEPENDS ${_crashers_dir}/*)
list(FILTER _crashers EXCLUDE REGEX "\\.md$")
set(_claimed "")

# extract_fuzz reads the unpacked c512 fixture named by SALVORA_FUZZ_IMAGE.
set(_fuzz_image ${CMAKE_BINARY_DIR}/fixtures/fuzz-c512.img)
add_test(NAME FuzzReplay.unpack_image
  COMMAND sh -c "mkdir -p \"$1\" && gzip -dc \"$2\" > \"$3\"" sh
          ${CMAKE_BINARY_DIR}/fixtures ${CMAKE_SOURCE_DIR}/tests/data/c512.img.gz ${_fuzz_image})
set_tests_properties(FuzzReplay.unpack_image PROPERTIES FIXTURES_SETUP fuzz_image)

foreach(_src IN LISTS _fuzz_sources)
  get_filename_component(_name ${_src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" _prefix ${_name})
  add_executable(${_name}_replay ${_src} ${_fuzz_dir}/replay_main.cpp)
  target_include_directories(${_name}_replay PRIVATE ${_fuzz_dir})
  target_link_libraries(${_name}_replay PRIVATE salvora_core)
  set(_inputs "")
  if(EXISTS ${_fuzz_dir}/corpus/${_name})
    list(APPEND _inputs ${_fuzz_dir}/corpus/${_name})
  endif()
  foreach(_c IN LISTS _crashers)
    get_filename_component(_cname ${_c} NAME)
    if(_cname MATCHES "^${_prefix}-")
      list(APPEND _inputs ${_c})
      list(APPEND _claimed ${_c})
    endif()
  endforeach()
  # With no inputs the replay fails: every target keeps seeds.
  add_test(NAME FuzzReplay.${_name} COMMAND ${_name}_replay ${_inputs})
  set_tests_properties(FuzzReplay.${_name} PROPERTIES TIMEOUT 300
    ENVIRONMENT "SALVORA_FUZZ_IMAGE=${_fuzz_image}" FIXTURES_REQUIRED fuzz_image)
endforeach()

# An input no target claims would never run: a failing test names it.
list(REMOVE_ITEM _crashers ${_claimed})
if(_crashers)
  add_test(NAME FuzzReplay.every_crasher_has_a_target
    COMMAND sh -c "echo \"no fuzz target's name starts these crashers: $*\"; exit 1" sh ${_crashers})
endif()
