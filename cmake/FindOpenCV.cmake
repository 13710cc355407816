# Finds the OpenCV 4 core, imgproc and imgcodecs modules. Debian's per-module
# -dev packages ship no CMake config or pkg-config file, only headers and
# libraries, so this module locates them directly.
#
# Imported targets: OpenCV::core, OpenCV::imgproc, OpenCV::imgcodecs.
# The headers are added as SYSTEM includes: OpenCV 4.6 headers warn under C++20.
# The targets are global so that tests and benchmarks see them too.

find_path(OpenCV_INCLUDE_DIR
    NAMES opencv2/core.hpp
    PATH_SUFFIXES opencv4
    HINTS /usr/include /usr/local/include)

set(_opencv_modules core imgproc imgcodecs)
set(_opencv_libraries)
foreach(_module IN LISTS _opencv_modules)
    find_library(OpenCV_${_module}_LIBRARY NAMES opencv_${_module})
    list(APPEND _opencv_libraries OpenCV_${_module}_LIBRARY)
endforeach()

if(OpenCV_INCLUDE_DIR AND EXISTS "${OpenCV_INCLUDE_DIR}/opencv2/core/version.hpp")
    file(STRINGS "${OpenCV_INCLUDE_DIR}/opencv2/core/version.hpp" _opencv_version_lines
        REGEX "^#define CV_VERSION_(MAJOR|MINOR|REVISION) +[0-9]+")
    foreach(_part MAJOR MINOR REVISION)
        string(REGEX REPLACE ".*#define CV_VERSION_${_part} +([0-9]+).*" "\\1"
            _opencv_${_part} "${_opencv_version_lines}")
    endforeach()
    set(OpenCV_VERSION "${_opencv_MAJOR}.${_opencv_MINOR}.${_opencv_REVISION}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCV
    REQUIRED_VARS OpenCV_INCLUDE_DIR ${_opencv_libraries}
    VERSION_VAR OpenCV_VERSION)

if(OpenCV_FOUND)
    set(OpenCV_INCLUDE_DIRS "${OpenCV_INCLUDE_DIR}")
    set(OpenCV_LIBS OpenCV::core OpenCV::imgproc OpenCV::imgcodecs)
    if(NOT TARGET OpenCV::core)
        foreach(_module IN LISTS _opencv_modules)
            add_library(OpenCV::${_module} UNKNOWN IMPORTED GLOBAL)
            set_target_properties(OpenCV::${_module} PROPERTIES
                IMPORTED_LOCATION "${OpenCV_${_module}_LIBRARY}"
                INTERFACE_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIR}"
                INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIR}")
        endforeach()
        set_property(TARGET OpenCV::imgproc PROPERTY INTERFACE_LINK_LIBRARIES OpenCV::core)
        set_property(TARGET OpenCV::imgcodecs PROPERTY
            INTERFACE_LINK_LIBRARIES OpenCV::imgproc OpenCV::core)
    endif()
endif()

mark_as_advanced(OpenCV_INCLUDE_DIR OpenCV_core_LIBRARY OpenCV_imgproc_LIBRARY
    OpenCV_imgcodecs_LIBRARY)
