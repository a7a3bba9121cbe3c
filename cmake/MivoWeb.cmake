# The WebAssembly build's VM: mivo.js and mivo.wasm, with the page's side of the web driver and
# of the system layer linked in. Asyncify lets the event loop's waits, Vm.sleep and tones give
# the page back to the browser; /store is kept in IndexedDB (IDBFS).
set(MIVO_WEB_JS
  ${CMAKE_SOURCE_DIR}/platform/grx/web_driver.js
  ${CMAKE_SOURCE_DIR}/platform/system/web_system.js)
set(MIVO_WEB_LINK_FLAGS
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=262144
  -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1
  -sFORCE_FILESYSTEM=1
  -sENVIRONMENT=web
  -lidbfs.js)
foreach(js ${MIVO_WEB_JS})
  list(APPEND MIVO_WEB_LINK_FLAGS "SHELL:--pre-js ${js}")
endforeach()
target_link_options(mivo PRIVATE ${MIVO_WEB_LINK_FLAGS})
set_target_properties(mivo PROPERTIES SUFFIX ".js" LINK_DEPENDS "${MIVO_WEB_JS}")
