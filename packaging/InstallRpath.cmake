# keyvane_rpath_to_libdir(<out> <folder>): the RPATH that leads an installed program or module in
# <folder> (relative to the prefix) to libmacplatform in <libdir>: $ORIGIN-relative, so the installed
# tree runs wherever the prefix lies (`cmake --install --prefix` may differ from the configured one).
# Only an absolute folder or libdir gets an absolute RPATH.
function(keyvane_rpath_to_libdir out folder)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${folder}")
        set(${out} "${CMAKE_INSTALL_FULL_LIBDIR}" PARENT_SCOPE)
    else()
        file(RELATIVE_PATH relative "/prefix/${folder}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
        set(${out} "$ORIGIN/${relative}" PARENT_SCOPE)
    endif()
endfunction()
