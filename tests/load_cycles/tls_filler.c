/* A library whose thread-locals take TLS_FILLER_BYTES of the static thread-local block
 * that every thread gets at its start (the initial-exec model), as libraries that a
 * host loaded earlier do. */
#include <stddef.h>

__attribute__((tls_model("initial-exec"))) __thread char tls_filler_block[TLS_FILLER_BYTES];

__attribute__((visibility("default"))) char* tls_filler_touch(size_t index) {
  tls_filler_block[index % TLS_FILLER_BYTES] = 1;
  return tls_filler_block;
}
