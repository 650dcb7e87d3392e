# The codecs of the Windows cross-build. Debian has mingw's zlib; libpng,
# libjpeg, libogg, libvorbis and libFLAC are built as static mingw libraries
# by scripts/windows-setup.sh into KD_WINDOWS_DEPS.

set(KD_WINDOWS_DEPS "$ENV{HOME}/.cache/kestreldune/mingw-deps" CACHE PATH
    "Prefix holding the static mingw libpng, libjpeg, libogg, libvorbis and libFLAC")
set(KD_MINGW_ZLIB "/usr/x86_64-w64-mingw32/lib/libz.a" CACHE FILEPATH "Static mingw zlib")

# Static libraries are searched in order: each before the ones it uses.
set(KD_WINDOWS_CODEC_LIBRARIES
    libpng16.a libjpeg.a libvorbisfile.a libvorbisenc.a libvorbis.a libogg.a libFLAC.a)
foreach(required IN LISTS KD_WINDOWS_CODEC_LIBRARIES)
    if(NOT EXISTS "${KD_WINDOWS_DEPS}/lib/${required}")
        message(FATAL_ERROR "${KD_WINDOWS_DEPS}/lib/${required} is missing: run scripts/windows-setup.sh")
    endif()
endforeach()
foreach(required IN ITEMS png.h jpeglib.h ogg/ogg.h vorbis/vorbisfile.h FLAC/all.h)
    if(NOT EXISTS "${KD_WINDOWS_DEPS}/include/${required}")
        message(FATAL_ERROR "${KD_WINDOWS_DEPS}/include/${required} is missing: run scripts/windows-setup.sh")
    endif()
endforeach()

if(NOT EXISTS "${KD_MINGW_ZLIB}")
    message(FATAL_ERROR "${KD_MINGW_ZLIB} is missing: install libz-mingw-w64-dev (scripts/windows-setup.sh)")
endif()

list(TRANSFORM KD_WINDOWS_CODEC_LIBRARIES PREPEND "${KD_WINDOWS_DEPS}/lib/")
add_library(kd_windows_codecs INTERFACE)
target_include_directories(kd_windows_codecs SYSTEM INTERFACE "${KD_WINDOWS_DEPS}/include")
target_link_libraries(kd_windows_codecs INTERFACE ${KD_WINDOWS_CODEC_LIBRARIES} "${KD_MINGW_ZLIB}")
# libFLAC's headers declare its functions as DLL imports unless told that
# the library is linked statically.
target_compile_definitions(kd_windows_codecs INTERFACE FLAC__NO_DLL)
