# Read by cpack for every generator. Without dpkg-shlibdeps CPack's Debian generator would make
# a package that declares none of the libraries the program links, and without file(1) it
# cannot tell which installed files are programs: refuse, naming the packages.
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(VALTRUNE_DPKG_SHLIBDEPS dpkg-shlibdeps)
    find_program(VALTRUNE_FILE file)
    if(NOT VALTRUNE_DPKG_SHLIBDEPS OR NOT VALTRUNE_FILE)
        message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps and file to declare its "
                            "dependencies: apt-get install dpkg-dev file")
    endif()
endif()
