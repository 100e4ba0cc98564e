// The one name the live interface takes from emscripten, for its native fuzz
// build: exported functions need no mark outside WebAssembly.
#pragma once
#define EMSCRIPTEN_KEEPALIVE
