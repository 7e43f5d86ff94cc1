# Read by cpack for every generator. Without dpkg-shlibdeps CPack's Debian generator would make
# a package that declares none of the libraries the program links; refuse instead.
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(VALTRUNE_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(NOT VALTRUNE_DPKG_SHLIBDEPS)
        message(FATAL_ERROR
            "The Debian package needs dpkg-shlibdeps to declare its dependencies: apt-get install dpkg-dev")
    endif()
endif()
