// CEncoderStage<N, Kernels>: the processing stage of one frame count and CPU build.
//
// One template serves every build. The build policy Kernels (one of the isa_*::Kernels
// of processing/builds/chunk_kernels.h) supplies only what differs between builds:
// copying, summing and zeroing a chunk with the build's vectors, and the build's text.
// Everything else (layout, hand-over, status, texts, calls) comes from
// CEncoderStageBase and is shared. The template is instantiated in baseline code; it
// reaches a build's instructions only through the policy's out-of-line kernels, so no
// instruction of a higher level can leak into code that every processor runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "processing/encoder_stage_base.h"

template <int N, class Kernels>
class CEncoderStage final : public CEncoderStageBase {
 public:
  // [control-thread] Logs the build's VERB5 lines and makes a stage bound to the
  // process-wide encoder table. Owned by the caller.
  static CProcessStage* Create(IStageOwner* owner, CProcessVars* vars) {
    LogBuild(Kernels::kBuildText);
    return new CEncoderStage(owner, vars, ProcessLibrary());
  }

  // [control-thread] A stage bound to `library` (not owned), without the log lines.
  // Owned by the caller.
  static CProcessStage* Make(IStageOwner* owner, CProcessVars* vars, CEncoderLibrary* library) {
    return new CEncoderStage(owner, vars, library);
  }

  // [control-thread] A stage bound to `library` (the process-wide table, or a test's).
  CEncoderStage(IStageOwner* owner, CProcessVars* vars, CEncoderLibrary* library)
      : CEncoderStageBase(owner, vars, library) {}

  // [audio-thread] The chunk path on the host's buffer; `out` is never touched.
  void ProcessAudioChunk(const float* in, float*) override { ProcessChunk(in); }

  // [audio-thread] The chunk path on a copy of the samples at `in`; `out` is never
  // touched.
  void ProcessAudioChunkBuffered(const float*& in, float*&) override {
    if (!in) return ProcessChunk(nullptr);
    AlignedChunk copy;
    Kernels::template Copy<N>(copy.data, in);
    ProcessChunk(copy.data);
  }

 private:
  // A chunk buffer on the stack, aligned by hand to the build's vector width: the
  // Windows x64 compiler does not realign the stack for locals that want more than
  // 16 bytes.
  struct AlignedChunk {
    static constexpr std::size_t kAlign = Kernels::kVectorBytes;
    float raw[N + kAlign / sizeof(float)];
    float* const data = reinterpret_cast<float*>(
        (reinterpret_cast<std::uintptr_t>(raw) + kAlign - 1) & ~std::uintptr_t{kAlign - 1});
  };

  // [audio-thread] Adopt, copy, check, feed. A null input is fed as silence.
  void ProcessChunk(const float* in) {
    AdoptPending();
    AlignedChunk chunk;
    if (in) {
      // Invalid when the sum is not finite: a NaN or an infinity in the chunk, or
      // finite samples whose sum overflows in the build's order.
      constexpr float kMax = std::numeric_limits<float>::max();
      const float sum = Kernels::template CopySum<N>(chunk.data, in);
      if (!(sum <= kMax && sum >= -kMax)) {
        WarnInvalidInput();
        Kernels::template Zero<N>(chunk.data);
      }
    } else {
      Kernels::template Zero<N>(chunk.data);
    }
    Feed(chunk.data, N);
  }
};
