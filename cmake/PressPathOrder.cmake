# PressPathOrder.cmake - the code a hot-key press runs, laid out in one stretch of the agent and of the
# platform library.
#
# A press nearly always comes to an agent that has slept for seconds: its code is cold, and each page of
# code the press touches costs a TLB refill and cache misses before it runs. Spread over the whole
# library, the press touched some 80 pages of ours; listed first in .text, the same functions fill a few.
# Every function gets its own section (-ffunction-sections) and lld puts the ones named in
# press-path.order (written by bench/peers/orderfile.sh) first, in that order; the rest follow as before.
# A stale list costs only speed. Sanitizer and fuzzing builds, and linkers other than lld, are left as
# they are.
option(KEYVANE_PRESS_PATH_ORDER "Lay out the code of a hot-key press together (needs lld)" ON)
set(KEYVANE_PRESS_PATH_ORDER_FILE "${CMAKE_CURRENT_LIST_DIR}/press-path.order")

set(keyvane_press_path_order_link_options
    -fuse-ld=lld "LINKER:--symbol-ordering-file=${KEYVANE_PRESS_PATH_ORDER_FILE}"
    "LINKER:--no-warn-symbol-ordering")
set(keyvane_press_path_order_active OFF)
if(KEYVANE_PRESS_PATH_ORDER AND NOT KEYVANE_SANITIZE AND NOT KEYVANE_FUZZ)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld;LINKER:--symbol-ordering-file=${KEYVANE_PRESS_PATH_ORDER_FILE}"
                      KEYVANE_LINKER_ORDERS_SYMBOLS)
    if(KEYVANE_LINKER_ORDERS_SYMBOLS)
        set(keyvane_press_path_order_active ON)
        add_compile_options(-ffunction-sections)
    else()
        message(STATUS "lld not found: the code of a hot-key press is laid out as the compiler left it")
    endif()
endif()

# keyvane_order_press_path(TARGET): links TARGET with the press path's functions first.
function(keyvane_order_press_path target)
    if(keyvane_press_path_order_active)
        target_link_options(${target} PRIVATE ${keyvane_press_path_order_link_options})
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${KEYVANE_PRESS_PATH_ORDER_FILE}")
    endif()
endfunction()
