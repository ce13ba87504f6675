# The program in layers, each a library of its own. A layer sees only its own headers and
# those of the layers below it (through a folder of links made here), so an include that
# crosses a layer the wrong way fails to compile:
#   quorvil_os        what each operating system does its own way (a folder per system,
#                     with the POSIX pieces apart), below everything else
#   quorvil_store     the snippet library on disk: Qt Core and SQLite, no windows
#   quorvil_sync      sync through a shared folder, on the store
#   quorvil_platform  the toolkit and the seams to the system, with this platform's folders
#   quorvil_app       the user flows: app/, ui/, shortcut/, paste/, login/
#   quorvil_cli       the library from a terminal: subcommands and the picker, on the store
#                     alone (no display, no widgets), with ncurses for the picker
# The two programs sit on top: the window program (main.cpp, on the app layer) and the
# `quorvil` command (cli/front/, on the cli layer), which hands window starts to the first.
# Included from the top-level project and from the fuzz project, which reuse these lists.
set(QUORVIL_SRC ${CMAKE_CURRENT_LIST_DIR})

# The platform the program is built for, which chooses the folders of os/ and platform/:
#   linux  X11 and Wayland desktops
#   stub   the platform's interface with nothing behind it, for no real use: the build that
#          proves the layers above the platform need nothing of Linux (scripts/test.sh)
# A port adds its own name, with its folders, beside these.
set(QUORVIL_PLATFORM linux CACHE STRING "Platform to build for: linux or stub")
set_property(CACHE QUORVIL_PLATFORM PROPERTY STRINGS linux stub)
if(QUORVIL_PLATFORM STREQUAL linux)
  set(QUORVIL_CHOSEN_os posix linux)
  set(QUORVIL_CHOSEN_platform linux x11 wayland)
elseif(QUORVIL_PLATFORM STREQUAL stub)
  set(QUORVIL_CHOSEN_os posix stub)
  set(QUORVIL_CHOSEN_platform stub)
else()
  message(FATAL_ERROR "QUORVIL_PLATFORM is '${QUORVIL_PLATFORM}': linux or stub")
endif()

# Makes <binary dir>/layers/<layer>/<folder> point at src/<folder> for each folder given. Of
# os/ and platform/ only the chosen platform's subfolders are there: the folder becomes one
# of links to their files and to those subfolders.
function(quorvil_layer_includes target layer)
  set(root ${CMAKE_CURRENT_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${ARGN})
    if(DEFINED QUORVIL_CHOSEN_${folder})
      if(IS_SYMLINK ${root}/${folder})
        file(REMOVE ${root}/${folder})
      endif()
      file(MAKE_DIRECTORY ${root}/${folder})
      file(GLOB entries LIST_DIRECTORIES false RELATIVE ${QUORVIL_SRC}/${folder} CONFIGURE_DEPENDS
           ${QUORVIL_SRC}/${folder}/*)
      foreach(entry ${entries} ${QUORVIL_CHOSEN_${folder}})
        if(NOT EXISTS ${root}/${folder}/${entry})
          file(CREATE_LINK ${QUORVIL_SRC}/${folder}/${entry} ${root}/${folder}/${entry} SYMBOLIC)
        endif()
      endforeach()
    elseif(NOT EXISTS ${root}/${folder})
      file(CREATE_LINK ${QUORVIL_SRC}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

set(QUORVIL_WARNINGS -Wall -Wextra)

# The links above are the wall only for includes that go through them: an include with `..`
# or one found beside the including file would pass under it. The build refuses those before
# it compiles anything (include_check.cmake).
file(GLOB_RECURSE QUORVIL_ALL_SOURCES CONFIGURE_DEPENDS
  ${QUORVIL_SRC}/*.cpp ${QUORVIL_SRC}/*.h ${QUORVIL_SRC}/*.c)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/include_check.stamp
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${QUORVIL_SRC}
          -DSTAMP=${CMAKE_CURRENT_BINARY_DIR}/include_check.stamp
          -P ${QUORVIL_SRC}/include_check.cmake
  DEPENDS ${QUORVIL_ALL_SOURCES} ${QUORVIL_SRC}/include_check.cmake
  COMMENT "Checking that no include under src/ passes under the layer wall")
add_custom_target(quorvil_include_check DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/include_check.stamp)

# The operating system's own calls, for the layers that must make them. POSIX pieces every
# Unix has are kept apart from those of one system.
set(QUORVIL_OS_COMMON
  ${QUORVIL_SRC}/os/files.h ${QUORVIL_SRC}/os/process.h ${QUORVIL_SRC}/os/sockets.h
  ${QUORVIL_SRC}/os/posix/files.cpp ${QUORVIL_SRC}/os/posix/files.h)
if(QUORVIL_PLATFORM STREQUAL linux)
  set(QUORVIL_OS_CHOSEN
    ${QUORVIL_SRC}/os/linux/files.cpp
    ${QUORVIL_SRC}/os/linux/process.cpp
    ${QUORVIL_SRC}/os/linux/sockets.cpp)
else()
  set(QUORVIL_OS_CHOSEN ${QUORVIL_SRC}/os/posix/sockets.cpp ${QUORVIL_SRC}/os/stub/os.cpp)
endif()
add_library(quorvil_os STATIC ${QUORVIL_OS_COMMON} ${QUORVIL_OS_CHOSEN})
quorvil_layer_includes(quorvil_os os os)
target_link_libraries(quorvil_os PUBLIC Qt6::Core)
target_compile_options(quorvil_os PRIVATE ${QUORVIL_WARNINGS})
add_dependencies(quorvil_os quorvil_include_check)

add_library(quorvil_store STATIC
  ${QUORVIL_SRC}/store/backup.cpp ${QUORVIL_SRC}/store/backup.h
  ${QUORVIL_SRC}/store/csv.cpp ${QUORVIL_SRC}/store/csv.h
  ${QUORVIL_SRC}/store/database.cpp ${QUORVIL_SRC}/store/database.h
  ${QUORVIL_SRC}/store/dates.cpp ${QUORVIL_SRC}/store/dates.h
  ${QUORVIL_SRC}/store/files.cpp ${QUORVIL_SRC}/store/files.h
  ${QUORVIL_SRC}/store/fixed_text.cpp ${QUORVIL_SRC}/store/fixed_text.h
  ${QUORVIL_SRC}/store/identity.cpp ${QUORVIL_SRC}/store/identity.h
  ${QUORVIL_SRC}/store/import.cpp ${QUORVIL_SRC}/store/import.h
  ${QUORVIL_SRC}/store/import_formats.cpp ${QUORVIL_SRC}/store/import_formats.h
  ${QUORVIL_SRC}/store/library.cpp ${QUORVIL_SRC}/store/library.h
  ${QUORVIL_SRC}/store/outcome.h
  ${QUORVIL_SRC}/store/placeholders.cpp ${QUORVIL_SRC}/store/placeholders.h
  ${QUORVIL_SRC}/store/placeholder_store.cpp ${QUORVIL_SRC}/store/placeholder_store.h
  ${QUORVIL_SRC}/store/choices_command.cpp ${QUORVIL_SRC}/store/choices_command.h
  ${QUORVIL_SRC}/store/result_list.cpp ${QUORVIL_SRC}/store/result_list.h
  ${QUORVIL_SRC}/store/schema.cpp ${QUORVIL_SRC}/store/schema.h
  ${QUORVIL_SRC}/store/shell_draft.cpp ${QUORVIL_SRC}/store/shell_draft.h
  ${QUORVIL_SRC}/store/snippet_row.cpp ${QUORVIL_SRC}/store/snippet_row.h
  ${QUORVIL_SRC}/store/snippets.cpp ${QUORVIL_SRC}/store/snippets.h
  ${QUORVIL_SRC}/store/ranking.cpp ${QUORVIL_SRC}/store/ranking.h
  ${QUORVIL_SRC}/store/fuzzy.cpp ${QUORVIL_SRC}/store/fuzzy.h
  ${QUORVIL_SRC}/store/usage.cpp ${QUORVIL_SRC}/store/usage.h
  ${QUORVIL_SRC}/store/write_aside.cpp ${QUORVIL_SRC}/store/write_aside.h)
quorvil_layer_includes(quorvil_store store store os)
# The version is compiled into one file, which every front end asks.
set_source_files_properties(${QUORVIL_SRC}/store/identity.cpp PROPERTIES
  COMPILE_DEFINITIONS QUORVIL_VERSION="${QUORVIL_VERSION_TEXT}")
# pet's snippet files are TOML, read with toml++ (Debian builds it as a shared library).
pkg_check_modules(TOMLPLUSPLUS REQUIRED IMPORTED_TARGET tomlplusplus)
target_link_libraries(quorvil_store PUBLIC quorvil_os Qt6::Core SQLite::SQLite3)
target_link_libraries(quorvil_store PRIVATE PkgConfig::TOMLPLUSPLUS)
target_compile_options(quorvil_store PRIVATE ${QUORVIL_WARNINGS})

# Sync through a folder the user already syncs: the merge of the devices' edits, on the
# store alone (Qt Core and SQLite), for the window and the command line alike.
add_library(quorvil_sync STATIC
  ${QUORVIL_SRC}/sync/changeset.cpp ${QUORVIL_SRC}/sync/changeset.h
  ${QUORVIL_SRC}/sync/engine.cpp ${QUORVIL_SRC}/sync/engine.h
  ${QUORVIL_SRC}/sync/history.cpp ${QUORVIL_SRC}/sync/history.h
  ${QUORVIL_SRC}/sync/settings.cpp ${QUORVIL_SRC}/sync/settings.h
  ${QUORVIL_SRC}/sync/take_back.cpp ${QUORVIL_SRC}/sync/take_back.h)
quorvil_layer_includes(quorvil_sync sync store sync os)
target_link_libraries(quorvil_sync PUBLIC quorvil_store)
target_compile_options(quorvil_sync PRIVATE ${QUORVIL_WARNINGS})

# The platform layer: what every platform has, then this platform's own folders. A macOS
# build replaces the Linux, X11 and Wayland lists (and the os/ one) and nothing else.
set(QUORVIL_PLATFORM_COMMON
  ${QUORVIL_SRC}/platform/key_table.cpp ${QUORVIL_SRC}/platform/key_table.h
  ${QUORVIL_SRC}/platform/keymap.cpp ${QUORVIL_SRC}/platform/keymap.h
  ${QUORVIL_SRC}/platform/login_item.cpp ${QUORVIL_SRC}/platform/login_item.h
  ${QUORVIL_SRC}/platform/memory.cpp ${QUORVIL_SRC}/platform/memory.h
  ${QUORVIL_SRC}/platform/desktop_services.h
  ${QUORVIL_SRC}/platform/desktop_tray.h
  ${QUORVIL_SRC}/platform/instance.h
  ${QUORVIL_SRC}/platform/services.h
  ${QUORVIL_SRC}/platform/termination.cpp ${QUORVIL_SRC}/platform/termination.h
  ${QUORVIL_SRC}/platform/toolkit.cpp ${QUORVIL_SRC}/platform/toolkit.h
  ${QUORVIL_SRC}/platform/toolkit_menus.cpp
  ${QUORVIL_SRC}/platform/toolkit_widgets.cpp ${QUORVIL_SRC}/platform/toolkit_widgets.h)
if(QUORVIL_PLATFORM STREQUAL linux)
  # X11 through xcb: global shortcuts, key posting, other programs' windows. Sounds come from
  # the desktop's sound theme when libcanberra is there; without it the program is silent.
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms xcb-xtest xcb-xkb xkbcommon
    xkbcommon-x11 x11)
  pkg_check_modules(CANBERRA IMPORTED_TARGET libcanberra)
  set(QUORVIL_PLATFORM_LINUX
    ${QUORVIL_SRC}/platform/linux/alerts.cpp
    ${QUORVIL_SRC}/platform/linux/desktop_services.h
    ${QUORVIL_SRC}/platform/linux/instance.cpp
    ${QUORVIL_SRC}/platform/linux/login_item.cpp
    ${QUORVIL_SRC}/platform/linux/sound.cpp
    ${QUORVIL_SRC}/platform/linux/system.cpp
    ${QUORVIL_SRC}/platform/linux/workspace.cpp)
  set(QUORVIL_PLATFORM_LINUX ${QUORVIL_PLATFORM_LINUX}
    ${QUORVIL_SRC}/platform/linux/desktop_input.cpp
    ${QUORVIL_SRC}/platform/linux/status_notifier.cpp ${QUORVIL_SRC}/platform/linux/status_notifier.h)

  # Wayland: the portals over QtDBus, and typing on wlroots compositors through the
  # virtual-keyboard protocol, its client code made from the protocol file by wayland-scanner,
  # with a keymap compiled by xkbcommon.
  pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
  find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
  set(QUORVIL_PROTOCOL ${QUORVIL_SRC}/platform/wayland/protocols/virtual-keyboard-unstable-v1.xml)
  set(QUORVIL_PROTOCOL_DIR ${CMAKE_CURRENT_BINARY_DIR}/protocols)
  file(MAKE_DIRECTORY ${QUORVIL_PROTOCOL_DIR})
  add_custom_command(
    OUTPUT ${QUORVIL_PROTOCOL_DIR}/virtual-keyboard-unstable-v1-client-protocol.h
           ${QUORVIL_PROTOCOL_DIR}/virtual-keyboard-unstable-v1-protocol.c
    COMMAND ${WAYLAND_SCANNER} client-header ${QUORVIL_PROTOCOL}
            ${QUORVIL_PROTOCOL_DIR}/virtual-keyboard-unstable-v1-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${QUORVIL_PROTOCOL}
            ${QUORVIL_PROTOCOL_DIR}/virtual-keyboard-unstable-v1-protocol.c
    DEPENDS ${QUORVIL_PROTOCOL})
  set(QUORVIL_PLATFORM_WAYLAND
    ${QUORVIL_SRC}/platform/wayland/global_shortcuts.cpp ${QUORVIL_SRC}/platform/wayland/global_shortcuts.h
    ${QUORVIL_SRC}/platform/wayland/gnome_keybinding.cpp ${QUORVIL_SRC}/platform/wayland/gnome_keybinding.h
    ${QUORVIL_SRC}/platform/wayland/portal.cpp ${QUORVIL_SRC}/platform/wayland/portal.h
    ${QUORVIL_SRC}/platform/wayland/remote_desktop.cpp ${QUORVIL_SRC}/platform/wayland/remote_desktop.h
    ${QUORVIL_SRC}/platform/wayland/virtual_keyboard.cpp ${QUORVIL_SRC}/platform/wayland/virtual_keyboard.h
    ${QUORVIL_PROTOCOL_DIR}/virtual-keyboard-unstable-v1-client-protocol.h
    ${QUORVIL_PROTOCOL_DIR}/virtual-keyboard-unstable-v1-protocol.c)

  set(QUORVIL_PLATFORM_X11
    ${QUORVIL_SRC}/platform/x11/connection.cpp ${QUORVIL_SRC}/platform/x11/connection.h
    ${QUORVIL_SRC}/platform/x11/hot_keys.cpp
    ${QUORVIL_SRC}/platform/x11/key_poster.cpp
    ${QUORVIL_SRC}/platform/x11/key_translation.cpp ${QUORVIL_SRC}/platform/x11/key_translation.h
    ${QUORVIL_SRC}/platform/x11/keyboard_layout.cpp ${QUORVIL_SRC}/platform/x11/keyboard_layout.h
    ${QUORVIL_SRC}/platform/x11/windows.cpp ${QUORVIL_SRC}/platform/x11/windows.h)
  set(QUORVIL_PLATFORM_CHOSEN ${QUORVIL_PLATFORM_LINUX} ${QUORVIL_PLATFORM_X11}
    ${QUORVIL_PLATFORM_WAYLAND})
else()
  set(QUORVIL_PLATFORM_CHOSEN ${QUORVIL_SRC}/platform/stub/stub_platform.cpp)
endif()
# The toolkit loads the bundled pictures, so the resources live with it.
add_library(quorvil_platform STATIC ${QUORVIL_PLATFORM_COMMON} ${QUORVIL_PLATFORM_CHOSEN}
  ${QUORVIL_SRC}/../resources/resources.qrc)
quorvil_layer_includes(quorvil_platform platform store platform os)
target_link_libraries(quorvil_platform PUBLIC quorvil_store Qt6::Core Qt6::Gui Qt6::Widgets
  Qt6::DBus)
if(QUORVIL_PLATFORM STREQUAL linux)
  target_include_directories(quorvil_platform PRIVATE ${QUORVIL_PROTOCOL_DIR})
  target_link_libraries(quorvil_platform PUBLIC PkgConfig::XCB PkgConfig::WAYLAND)
  if(CANBERRA_FOUND)
    target_link_libraries(quorvil_platform PRIVATE PkgConfig::CANBERRA)
    target_compile_definitions(quorvil_platform PRIVATE QUORVIL_HAVE_CANBERRA)
  endif()
endif()
target_compile_options(quorvil_platform PRIVATE ${QUORVIL_WARNINGS})

file(GLOB QUORVIL_APP_SOURCES CONFIGURE_DEPENDS
  ${QUORVIL_SRC}/app/*.cpp ${QUORVIL_SRC}/app/*.h
  ${QUORVIL_SRC}/ui/*.cpp ${QUORVIL_SRC}/ui/*.h
  ${QUORVIL_SRC}/shortcut/*.cpp ${QUORVIL_SRC}/shortcut/*.h
  ${QUORVIL_SRC}/paste/*.cpp ${QUORVIL_SRC}/paste/*.h
  ${QUORVIL_SRC}/login/*.cpp ${QUORVIL_SRC}/login/*.h)
add_library(quorvil_app STATIC ${QUORVIL_APP_SOURCES})
quorvil_layer_includes(quorvil_app app store sync platform app ui shortcut paste login)
target_link_libraries(quorvil_app PUBLIC quorvil_platform quorvil_sync Qt6::Network)
target_compile_definitions(quorvil_app PUBLIC
  QUORVIL_FEEDBACK_PAGE="${QUORVIL_FEEDBACK_PAGE}"
  QUORVIL_DONATION_PAGE="${QUORVIL_DONATION_PAGE}"
  QUORVIL_OTHER_APPS_PAGE="${QUORVIL_OTHER_APPS_PAGE}"
  QUORVIL_CREDIT_LINE="${QUORVIL_CREDIT_LINE}"
  QUORVIL_CONTACT_LINE="${QUORVIL_CONTACT_LINE}")
target_compile_options(quorvil_app PRIVATE ${QUORVIL_WARNINGS})

# The command line sees the store and nothing of the window; the picker draws with the
# wide-character ncurses.
set(CURSES_NEED_WIDE TRUE)
find_package(Curses REQUIRED)
file(GLOB QUORVIL_CLI_SOURCES CONFIGURE_DEPENDS ${QUORVIL_SRC}/cli/*.cpp ${QUORVIL_SRC}/cli/*.h)
add_library(quorvil_cli STATIC ${QUORVIL_CLI_SOURCES})
quorvil_layer_includes(quorvil_cli cli store sync cli os)
target_include_directories(quorvil_cli PRIVATE ${CURSES_INCLUDE_DIRS})
target_link_libraries(quorvil_cli PUBLIC quorvil_store quorvil_sync PRIVATE ${CURSES_LIBRARIES})
target_compile_definitions(quorvil_cli PRIVATE NCURSES_WIDECHAR=1)
target_compile_options(quorvil_cli PRIVATE ${QUORVIL_WARNINGS})
