# The desktop program on Qt WebEngine.
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets WebChannel Network)

add_library(zefra_shell_qt STATIC
  shell/app_config.cpp
  shell/qt_shell.cpp
  shell/qt_event_sink.cpp
  shell/qt_lost_window_watch_linux.cpp
  shell/qt_shortcut_grabber_linux.cpp
  shell/qt_taskbar_linux.cpp
  shell/qt_single_instance.cpp
  shell/qt_host_view.cpp
  shell/qt_host_channel.cpp
  shell/qt_asset_scheme.cpp
  updater/qt_updater.cpp
  shell/host.qrc)
set_target_properties(zefra_shell_qt PROPERTIES AUTOMOC ON AUTORCC ON)
target_compile_definitions(zefra_shell_qt PRIVATE
  ZEFRA_VERSION="${PROJECT_VERSION}"
  ZEFRA_API_BASE_URL="${ZEFRA_API_BASE_URL}"
  ZEFRA_PLUGIN_HOST_ORIGIN="${ZEFRA_PLUGIN_HOST_ORIGIN}"
  ZEFRA_UPDATE_PUBLIC_KEY="${ZEFRA_UPDATE_PUBLIC_KEY}")
if(NOT ZEFRA_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "ZEFRA_UPDATE_PUBLIC_KEY must be the Base64 of a minisign public-key file "
                      "(scripts/dev-update-key.sh makes a development key)")
endif()
target_link_libraries(zefra_shell_qt PUBLIC zefra_common zefra_commands zefra_assets zefra_shell_core
  zefra_updater zefra_file_swap
  Qt6::Widgets Qt6::WebEngineWidgets Qt6::WebChannel Qt6::Network)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(zefra_shell_qt PRIVATE PkgConfig::XCB PkgConfig::XINPUT)

# The interface as shipped.
zefra_pack_assets(zefra_assets_ui ${ZEFRA_UI_DIST})
add_executable(zefra main.cpp)
target_link_libraries(zefra PRIVATE zefra_shell_qt zefra_credentials zefra_bridge zefra_input_hook zefra_idle_source zefra_assets_ui)

# The same host around a small test page, for the end-to-end tests of the shell itself.
zefra_pack_assets(zefra_assets_testpage ${CMAKE_SOURCE_DIR}/tests/host/page)
add_executable(zefra-testhost main.cpp)
target_link_libraries(zefra-testhost PRIVATE zefra_shell_qt zefra_credentials zefra_bridge zefra_input_hook zefra_idle_source
  zefra_assets_testpage)

# The latency benchmark's plain mediasoup-client page in the host's own engine, for a baseline in
# the same Chromium as the program (scripts/voice-latency.mjs builds it when asked for).
set(ZEFRA_LATENCY_PAGE ${CMAKE_CURRENT_BINARY_DIR}/latency-page)
add_custom_target(zefra_latency_page
  COMMAND node ${CMAKE_SOURCE_DIR}/scripts/latency/build-baseline.mjs ${ZEFRA_LATENCY_PAGE} index.html
  BYPRODUCTS ${ZEFRA_LATENCY_PAGE}/index.html ${ZEFRA_LATENCY_PAGE}/latency-baseline.js
  COMMENT "Bundling the latency baseline page"
  VERBATIM)
zefra_pack_assets(zefra_assets_latency ${ZEFRA_LATENCY_PAGE})
add_dependencies(zefra_assets_latency_pack zefra_latency_page)
set_target_properties(zefra_latency_page zefra_assets_latency_pack zefra_assets_latency PROPERTIES EXCLUDE_FROM_ALL ON)
add_executable(zefra-latency-host EXCLUDE_FROM_ALL main.cpp)
target_link_libraries(zefra-latency-host PRIVATE zefra_shell_qt zefra_credentials zefra_bridge zefra_input_hook zefra_idle_source
  zefra_assets_latency)
target_include_directories(zefra-latency-host PRIVATE ${CMAKE_SOURCE_DIR}/src)

include(GNUInstallDirs)
install(TARGETS zefra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/zud.izavadeza.voz.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 128)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME zud.izavadeza.voz.png)
endforeach()
target_include_directories(zefra PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_include_directories(zefra-testhost PRIVATE ${CMAKE_SOURCE_DIR}/src)

# Host events from other threads while their receiver goes away: built plainly, and once more
# with AddressSanitizer in a target of its own (the rest of the build keeps its flags).
foreach(variant IN ITEMS plain asan)
  set(target zefra_event_sink_${variant}_test)
  add_executable(${target} shell/qt_event_sink_test.cpp shell/qt_event_sink.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE zefra_common Qt6::Core GTest::gtest_main)
  add_test(NAME shell.event_sink.${variant} COMMAND ${target})
endforeach()
target_compile_options(zefra_event_sink_asan_test PRIVATE -fsanitize=address -fno-omit-frame-pointer)
target_link_options(zefra_event_sink_asan_test PRIVATE -fsanitize=address)
# Qt's own allocations that live until exit are not this test's concern.
set_tests_properties(shell.event_sink.asan PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
