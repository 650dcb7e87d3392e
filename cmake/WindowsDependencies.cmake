# The codecs of the Windows cross-build. Debian has mingw's zlib; libpng and
# libjpeg are built as static mingw libraries by scripts/windows-setup.sh into
# KD_WINDOWS_DEPS. FLAC and Ogg Vorbis are not built for Windows, so JUCE's
# formats for them are switched off there (cmake/JuceLibrary.cmake).

set(KD_WINDOWS_DEPS "$ENV{HOME}/.cache/kestreldune/mingw-deps" CACHE PATH
    "Prefix holding the static mingw libpng and libjpeg")
set(KD_MINGW_ZLIB "/usr/x86_64-w64-mingw32/lib/libz.a" CACHE FILEPATH "Static mingw zlib")

foreach(required IN ITEMS lib/libpng16.a lib/libjpeg.a include/png.h include/jpeglib.h)
    if(NOT EXISTS "${KD_WINDOWS_DEPS}/${required}")
        message(FATAL_ERROR "${KD_WINDOWS_DEPS}/${required} is missing: run scripts/windows-setup.sh")
    endif()
endforeach()

if(NOT EXISTS "${KD_MINGW_ZLIB}")
    message(FATAL_ERROR "${KD_MINGW_ZLIB} is missing: install libz-mingw-w64-dev (scripts/windows-setup.sh)")
endif()

add_library(kd_windows_codecs INTERFACE)
target_include_directories(kd_windows_codecs SYSTEM INTERFACE "${KD_WINDOWS_DEPS}/include")
# libpng before zlib: static libraries are searched in order.
target_link_libraries(kd_windows_codecs INTERFACE
    "${KD_WINDOWS_DEPS}/lib/libpng16.a"
    "${KD_WINDOWS_DEPS}/lib/libjpeg.a"
    "${KD_MINGW_ZLIB}")
