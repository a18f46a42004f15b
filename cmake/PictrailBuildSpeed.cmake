# What keeps the builds quick as the program grows: a compiler cache shared by every build folder and
# clone, and a faster linker for the many test programs.

# ccache, when installed (scripts/bootstrap.sh installs it). The presets give it the source folder as its
# base, so that a clone in another folder finds the objects of this one, and bound the cache's size.
option(PICTRAIL_CCACHE "Compile through ccache when it is installed" ON)
if(PICTRAIL_CCACHE)
    find_program(PICTRAIL_CCACHE_PROGRAM ccache)
    mark_as_advanced(PICTRAIL_CCACHE_PROGRAM)
    if(PICTRAIL_CCACHE_PROGRAM)
        set(CMAKE_C_COMPILER_LAUNCHER ${PICTRAIL_CCACHE_PROGRAM})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${PICTRAIL_CCACHE_PROGRAM})
    endif()
endif()

# lld links a sanitized test program of ours in a third of the time of the default linker.
set(PICTRAIL_LINKER "lld" CACHE STRING "The linker to use (-fuse-ld=...), when the compiler can use it; empty for the default")
if(PICTRAIL_LINKER)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=${PICTRAIL_LINKER}" PICTRAIL_LINKER_WORKS)
    if(PICTRAIL_LINKER_WORKS)
        add_link_options("-fuse-ld=${PICTRAIL_LINKER}")
    endif()
endif()
