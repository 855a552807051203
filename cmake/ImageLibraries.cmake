# SPDX-License-Identifier: GPL-3.0-or-later
# The libraries that read disk image formats and shadow copies. Each is
# optional: a build without one still reads every other format, and opening
# an image of that format says the build lacks it. Debian: `make deps`.
# A cross build finds none (the build machine's pkg-config knows only the
# build machine's libraries); a native MSYS2 build finds them as here.
option(SALVORA_IMAGE_FORMATS "Read E01, VHD/VHDX, VMDK, QCOW2 images and shadow copies through their libraries" ON)

set(SALVORA_IMAGE_LIBRARIES "")
set(SALVORA_IMAGE_DEFINITIONS "")
if(SALVORA_IMAGE_FORMATS AND NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
endif()
foreach(_lib IN ITEMS libewf libvhdi libvmdk libqcow libvshadow)
  string(TOUPPER ${_lib} _up)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(SALVORA_${_up} QUIET IMPORTED_TARGET ${_lib})
  endif()
  if(SALVORA_${_up}_FOUND)
    list(APPEND SALVORA_IMAGE_LIBRARIES PkgConfig::SALVORA_${_up})
    list(APPEND SALVORA_IMAGE_DEFINITIONS SALVORA_HAVE_${_up}=1)
    message(STATUS "${_lib} ${SALVORA_${_up}_VERSION}: found")
  else()
    message(STATUS "${_lib} not found: images it reads will say this build lacks it")
  endif()
endforeach()
# libvshadow reads a volume through libbfio, which it brings along.
if(SALVORA_LIBVSHADOW_FOUND)
  pkg_check_modules(SALVORA_LIBBFIO QUIET IMPORTED_TARGET libbfio)
  if(SALVORA_LIBBFIO_FOUND)
    list(APPEND SALVORA_IMAGE_LIBRARIES PkgConfig::SALVORA_LIBBFIO)
  else()
    list(REMOVE_ITEM SALVORA_IMAGE_DEFINITIONS SALVORA_HAVE_LIBVSHADOW=1)
    message(STATUS "libbfio not found: shadow copies left out")
  endif()
endif()

# Gives `target` the libraries found and says which.
function(salvora_use_image_libraries target)
  target_link_libraries(${target} PRIVATE ${SALVORA_IMAGE_LIBRARIES})
  target_compile_definitions(${target} PRIVATE ${SALVORA_IMAGE_DEFINITIONS})
endfunction()
