# The browser build (emcmake, from scripts/build-web.sh): the same game sources as the desktop,
# linked against the libraries built into HENSTORM_WEB_SYSROOT, into henstorm.html/.js/.wasm/.data.
if(NOT HENSTORM_WEB_SYSROOT)
  message(FATAL_ERROR "HENSTORM_WEB_SYSROOT is not set: build for the browser with scripts/build-web.sh")
endif()
if(NOT HENSTORM_WEB_FONT)
  message(FATAL_ERROR "HENSTORM_WEB_FONT names no font file (scripts/build-web.sh finds one)")
endif()

# The content folder packed into the data file (build-web.sh packs a copy without white space).
if(NOT HENSTORM_WEB_CONTENT)
  set(HENSTORM_WEB_CONTENT ${CMAKE_SOURCE_DIR}/content)
endif()

set(WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(SYSROOT ${HENSTORM_WEB_SYSROOT})

# Everything under src/ except the desktop-only pieces (libcurl downloads), plus the browser's.
file(GLOB_RECURSE WEB_SOURCES CONFIGURE_DEPENDS src/*.cpp)
list(FILTER WEB_SOURCES EXCLUDE REGEX "/src/backends/desktop/curl_(web|library)\\.cpp$")
# The score server's own pieces stay out; the game's client shares only its submission writer.
list(FILTER WEB_SOURCES EXCLUDE REGEX "/src/scores/")
list(APPEND WEB_SOURCES ${CMAKE_SOURCE_DIR}/src/scores/submission.cpp)
file(GLOB GAME_APP_SOURCES CONFIGURE_DEPENDS app/game/*.cpp)

# Exceptions are caught (bad scene files, bad JSON), so they are compiled in.
set(WEB_FLAGS -fexceptions)
add_executable(henstorm ${WEB_SOURCES} ${GAME_APP_SOURCES})
target_include_directories(henstorm PRIVATE src ${SYSROOT}/include ${SYSROOT}/include/SDL2)
# The shims for the older C++ library: <coroutine> ahead of the compiler's own headers, and the
# missing pieces included first. Its coroutines are the experimental ones, which it warns about.
target_compile_options(henstorm PRIVATE ${HENSTORM_WARNINGS} ${WEB_FLAGS} -isystem ${WEB_DIR}/include
  -include ${WEB_DIR}/include/web_compat.h -Wno-deprecated-experimental-coroutine
  -Wno-bitwise-instead-of-logical)  # the contact pass is branch-free on purpose
target_compile_definitions(henstorm PRIVATE
  HENSTORM_CONTENT_DIR="/content" HENSTORM_WEB_FONT_PATH="/fonts/game.ttf")
target_link_libraries(henstorm PRIVATE
  ${SYSROOT}/lib/libSDL2_ttf.a ${SYSROOT}/lib/libfreetype.a ${SYSROOT}/lib/libSDL2_image.a
  ${SYSROOT}/lib/libSDL2_mixer.a ${SYSROOT}/lib/libSDL2.a ${SYSROOT}/lib/libsqlite3.a)
set(WEB_LINK
  ${WEB_FLAGS} -lidbfs.js -sFETCH=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=128MB
  -sMINIFY_HTML=0 -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 -sENVIRONMENT=web
  # SDL's renderer uses WebGL 1 as it is: enabling every extension the browser offers cost
  # about a tenth of a second of the start in a software-drawn browser.
  -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
  # SDL's browser audio resumes itself on the first touch, click or key (browsers start sound
  # only after one); these helpers of emscripten's are what it calls (named in a file: a "$" on
  # the command line would reach the shell).
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${WEB_DIR}/library_funcs.json
  "-sEXPORTED_RUNTIME_METHODS=['ccall','cwrap','FS','UTF8ToString']"
  # main, and the page's probes (src/backends/web/web_page.cpp)
  "-sEXPORTED_FUNCTIONS=@${WEB_DIR}/exported_functions.json"
  "SHELL:--shell-file ${WEB_DIR}/shell.html" "SHELL:--pre-js ${WEB_DIR}/pre.js"
  "SHELL:--js-library ${WEB_DIR}/library_page.js"
  "SHELL:--preload-file ${HENSTORM_WEB_CONTENT}@/content"
  "SHELL:--preload-file ${HENSTORM_WEB_FONT}@/fonts/game.ttf")
# English's own face, when the build script cut one (else English is drawn in the CJK font).
if(HENSTORM_WEB_LATIN_FONT)
  list(APPEND WEB_LINK "SHELL:--preload-file ${HENSTORM_WEB_LATIN_FONT}@/fonts/latin.ttf")
  target_compile_definitions(henstorm PRIVATE HENSTORM_WEB_LATIN_FONT_PATH="/fonts/latin.ttf")
endif()
target_link_options(henstorm PRIVATE ${WEB_LINK})
set_target_properties(henstorm PROPERTIES SUFFIX ".html"
  LINK_DEPENDS "${WEB_DIR}/shell.html;${WEB_DIR}/pre.js;${WEB_DIR}/library_page.js")

# The headless driver compiled by the same toolchain, for Node (`node henstorm-sim.js ARGS`): the
# browser build's own simulation, for checking that replays play the same there as natively. Not
# built with the page (its own target: cmake --build DIR --target henstorm-sim).
# - NODERAWFS: files are the host's own, so the content folder and replay files are read in place
#   (the page's packed data file is loaded by XHR, which Node lacks).
# - WASM_ASYNC_COMPILATION=0: this emscripten's asynchronous start fetches the .wasm with the
#   global fetch whenever there is one, meant for browsers; Node 18 and later have one too, which
#   refuses a file path ("Failed to parse URL") and the start fails. A synchronous start reads the
#   file with Node's fs instead.
file(GLOB_RECURSE WEB_SIM_SOURCES CONFIGURE_DEPENDS src/*.cpp app/sim/*.cpp)
list(FILTER WEB_SIM_SOURCES EXCLUDE REGEX "/src/(backends/(sdl|desktop|web)|scores)/")
add_executable(henstorm-sim ${WEB_SIM_SOURCES})
set_target_properties(henstorm-sim PROPERTIES EXCLUDE_FROM_ALL ON SUFFIX ".js")
target_include_directories(henstorm-sim PRIVATE src ${SYSROOT}/include)
target_compile_options(henstorm-sim PRIVATE ${HENSTORM_WARNINGS} ${WEB_FLAGS} -isystem ${WEB_DIR}/include
  -include ${WEB_DIR}/include/web_compat.h -Wno-deprecated-experimental-coroutine -Wno-bitwise-instead-of-logical)
target_compile_definitions(henstorm-sim PRIVATE HENSTORM_CONTENT_DIR="${CMAKE_SOURCE_DIR}/content")
target_link_libraries(henstorm-sim PRIVATE ${SYSROOT}/lib/libsqlite3.a)
target_link_options(henstorm-sim PRIVATE ${WEB_FLAGS} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
  -sWASM_ASYNC_COMPILATION=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB)
