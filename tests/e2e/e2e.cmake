# The window test: the game installed into the build tree, run in a real window under a private
# Xvfb and driven by X key events. Skipped when Xvfb, xdotool or ImageMagick's import is missing.
if(TARGET zephyra)
  find_package(X11 REQUIRED)
  # The key translation, the game controllers and the timing of the key bytes, without a window.
  add_executable(test-window-keys e2e/keys_test.cpp e2e/pads_test.cpp e2e/keyflow_test.cpp e2e/tapturns_test.cpp
                 ${CMAKE_SOURCE_DIR}/src/platform/sdl/keys.cpp ${CMAKE_SOURCE_DIR}/src/platform/sdl/pads.cpp
                 ${CMAKE_SOURCE_DIR}/src/platform/sdl/tapturns.cpp)
  target_link_libraries(test-window-keys PRIVATE zephyra-test-support SDL2::SDL2 GTest::gtest_main)
  gtest_discover_tests(test-window-keys DISCOVERY_TIMEOUT 60 TEST_PREFIX "window.")
  # The picture's scale into the window's pixels, without a window.
  add_executable(test-window-scaler e2e/scaler_test.cpp ${CMAKE_SOURCE_DIR}/src/platform/sdl/scaler.cpp)
  target_link_libraries(test-window-scaler PRIVATE zephyra-test-support GTest::gtest_main)
  gtest_discover_tests(test-window-scaler DISCOVERY_TIMEOUT 60 TEST_PREFIX "window.")

  # Virtual game controllers inside the real program, preloaded by the window test.
  add_library(zephyra-test-padshim MODULE e2e/padshim.cpp)
  target_link_libraries(zephyra-test-padshim PRIVATE SDL2::SDL2)

  add_executable(test-e2e e2e/window_test.cpp e2e/net_window_test.cpp e2e/xsession.cpp)
  target_link_libraries(test-e2e PRIVATE zephyra-test-support GTest::gtest_main PNG::PNG X11::X11)
  set(ZEPHYRA_E2E_PREFIX ${CMAKE_BINARY_DIR}/e2e-prefix)
  target_compile_definitions(test-e2e PRIVATE
    ZEPHYRA_E2E_PREFIX="${ZEPHYRA_E2E_PREFIX}"
    ZEPHYRA_PROGRAM="$<TARGET_FILE:zephyra>"
    ZEPHYRA_DATA_DIR="${DATA_DIR}"
    ZEPHYRA_PAD_SHIM="$<TARGET_FILE:zephyra-test-padshim>")
  add_dependencies(test-e2e zephyra sprites zephyra-test-padshim)

  add_test(NAME e2e.install
           COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${ZEPHYRA_E2E_PREFIX})
  set_tests_properties(e2e.install PROPERTIES FIXTURES_SETUP e2e-installed)
  # X and SDL keep some memory to the end on purpose: no leak report for the window.
  # The windows with prediction wait on each other's frames: alone, as the runners' games with it.
  gtest_discover_tests(test-e2e DISCOVERY_TIMEOUT 60 TEST_PREFIX "e2e." TEST_FILTER "-*WithPrediction*"
                       PROPERTIES FIXTURES_REQUIRED e2e-installed TIMEOUT 120
                                  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  gtest_discover_tests(test-e2e DISCOVERY_TIMEOUT 60 TEST_PREFIX "e2e." TEST_FILTER "*WithPrediction*"
                       PROPERTIES FIXTURES_REQUIRED e2e-installed TIMEOUT 120 RUN_SERIAL TRUE
                                  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()

# Recording and replaying in the window, checked against the headless runner.
if(TARGET zephyra)
  add_executable(test-e2e-replay e2e/replay_test.cpp e2e/xsession.cpp)
  target_link_libraries(test-e2e-replay PRIVATE GTest::gtest_main PNG::PNG X11::X11)
  target_compile_definitions(test-e2e-replay PRIVATE
    ZEPHYRA_PROGRAM="$<TARGET_FILE:zephyra>"
    ZEPHYRA_HEADLESS="$<TARGET_FILE:zephyra-headless>"
    ZEPHYRA_DATA_DIR="${DATA_DIR}")
  add_dependencies(test-e2e-replay zephyra zephyra-headless sprites)
  gtest_discover_tests(test-e2e-replay DISCOVERY_TIMEOUT 60 TEST_PREFIX "e2e."
                       PROPERTIES TIMEOUT 600 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
