// CCloudProcessing: the processing host object of one plug-in instance.
//
// Every instance callback of the plug-in interface ends here. It owns the
// settings-and-status record under its settings mutex, the processing stage, the host
// values (metadata) with their listeners, the auxiliary outputs and a copy of the host
// parameters; it answers the JSON commands of the host's clients, watches the audio
// rate and carries out the deferred start that the stage asks for when audio first
// arrives. CMpxProcessing (host/mpx_processing.h) is the final class: it creates the
// stage for the instance's frame count and deletes it again.
//
// Threads and locks:
// - The settings mutex guards the record. It is held whenever the record is read or
//   written outside the audio thread, and around every call that makes the stage read
//   the settings (ApplySettings, ApplySettingsNow, ApplySettingsTry, StartStage, the
//   JSON exchange). The stage takes its own mutex inside those calls: lock order
//   settings mutex, then stage mutex. The audio thread never takes the settings mutex.
// - The stage pointer is atomic: stored by exchange at creation and destruction, read
//   without a lock.
// - The operating flag, the restart and retry requests, the flag of the deferred start
//   in flight and the last status refresh time are atomic; the audio-watch fields are
//   written by the audio thread only. The time of the next retry belongs to the
//   deferred start in flight.
// - The host-value store has a mutex of its own and never takes the settings mutex.
// - The state storage's mutex is taken before the settings mutex, never after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/audio_rate_watch.h"
#include "host/aux_outputs.h"
#include "host/file_event_relay.h"
#include "host/file_notifier.h"
#include "host/manual_event.h"
#include "host/metadata_store.h"
#include "host/plugin_parameters.h"
#include "processing/process_stage.h"
#include "processing/stage_owner.h"
#include "settings/json_options.h"
#include "settings/json_report.h"
#include "settings/json_types.h"
#include "settings/process_vars.h"
#include "settings/undoredo.h"
#include "storage/state_storage.h"

class CHostServices;
class CTimer;

// Pairs of texts that describe the host values an instance understands.
using MetadataInfoList = std::vector<std::pair<std::string, std::string>>;

class CCloudProcessing : public IUndoredoOwner, public IStageOwner, public IStateOwner {
 public:
  // The status is refreshed at most once in this interval, however many clients poll.
  static constexpr std::int64_t kStatusRefreshIntervalNs = 15'999'999;
  // While the encoder library refuses to create an encoder or to add a destination and
  // audio arrives, the deferred-start timer tries again this long after the end of the
  // last deferred start at the earliest; later when the last one held the settings
  // mutex long (kRetrySettingsShare).
  static constexpr std::int64_t kRetryIntervalNs = 1'000'000'000;
  // Retries hold the settings mutex for at most one part in this many of the time: a
  // deferred start that held it for d waits (kRetrySettingsShare - 1) x d before the
  // next retry, if that is longer than kRetryIntervalNs.
  static constexpr std::int64_t kRetrySettingsShare = 10;

  // [control-thread] `file_mode` is true when the host processes a file rather than a
  // live stream. Keeps a copy of `parameters`. The instance name is the value of
  // "LOG_HEADER", else the calling thread's log context (the plug-in interface sets it
  // to the instance's log header before it constructs the object). Switches the
  // calling thread's denormal handling to flush-to-zero. Logs nothing.
  CCloudProcessing(bool file_mode, const CPluginParameters& parameters);
  CCloudProcessing(const CCloudProcessing&) = delete;
  CCloudProcessing& operator=(const CCloudProcessing&) = delete;
  // [control-thread] Detaches from the host, then releases the auxiliary output
  // buffers and the members. A subclass detaches and then deletes its stage before
  // this runs.
  virtual ~CCloudProcessing();

  // The virtual operations, in slot order.

  // [audio-thread] Whether the stage takes chunks. Base: true.
  virtual bool IsStageReady();
  // [any-thread] The delay the stage adds for `audio_id`; never waits. Base: (0, 1).
  virtual DelayEstimate GetDelayEstimate(const std::string& audio_id);
  // [any-thread] Whether the instance operates. Base: IsStageReady.
  virtual bool GetOperatingState();
  // [control-thread] Stores the frame count.
  virtual void SetProcessChunkFrames(std::int32_t frames);
  // [any-thread] Whether a stage exists.
  virtual bool HasStage();
  // [audio-thread] One chunk of GetFrames() samples: counts it for the audio-rate
  // watch and hands both pointers to the stage unchanged. Raises the restart request
  // when the stage's readiness changed during the call. Takes no lock.
  virtual void ProcessAudioChunk(const float* in, float* out);
  // [audio-thread] As ProcessAudioChunk, through the stage's buffered entry.
  virtual void ProcessAudioChunkBuffered(const float*& in, float*& out);
  // [control-thread] Installs the storage provider of the state file (replacing the
  // previous one) and hands the stage its own reference.
  virtual void SetStorageProvider(const std::shared_ptr<CPreset_Provider>& provider);
  // [control-thread] Connects the object to the host's services (the host started
  // the update phase): a periodic timer started with 10 carries out restart requests,
  // and retry requests spaced as RunDeferredStart says, on the host's timer thread;
  // outside file mode, a recursive watch on the storage
  // provider's base directory (when it has one) passes changes to OnStorageFileEvent;
  // a manual event, registered with the host-value store, passes host-value changes to
  // the stage, and is set at once when values not yet read exist; OnFileChanged_Async
  // makes its events through the services. An attached object is detached first. A
  // timer, watch or event the host could not create is left out (the services log it).
  // Returns true. An exception from the services leaves the steps done so far in place.
  virtual bool AttachHost(const std::shared_ptr<CHostServices>& services);
  // [control-thread] Undoes AttachHost: the listener leaves the host-value store, then
  // the event, the timer, the watch and last the services are released. Deleting an
  // adapter deletes its host object, after which the host calls it no more. Does
  // nothing when not attached. Destruction detaches before the stage goes.
  virtual void DetachHost();
  // [file-event thread] One event of the state directory's watch: `kind` is the host's
  // change kind (3 and 4: the file is gone), `path` relative to the watched directory.
  // A change of the state file by someone else is taken over and applied.
  virtual void OnStorageFileEvent(int kind, const std::filesystem::path& path);
  // [control-thread] Creates the stage for `frames` frames per chunk and installs it;
  // returns the stage installed before (owned by the caller), or null.
  virtual CProcessStage* CreateStages(std::int32_t frames) = 0;
  // [any-thread] The host values the instance understands. Base: none.
  virtual MetadataInfoList GetMetadataInfoList();
  // [control-thread] The auxiliary outputs the instance offers. Base: none.
  virtual AuxOutputList GetAuxOutputList();

  // Settings hand-over and the deferred start.

  // [control-thread] Under the settings mutex, the stage prepares new encoder settings
  // from the record for the audio thread to adopt.
  void ApplySettings() override;
  // [control-thread] Under the settings mutex, the stage reconfigures so that the new
  // settings are in force from the next chunk on.
  void ApplySettingsNow() override;
  // [control-thread] Waits for any holder of the settings mutex, then ApplySettings.
  void ApplySettingsTry();
  // [timer-thread] The deferred start: under the instance's log context, sets the
  // operating flag, has the stage prepare what may take long without the settings
  // mutex (PrepareDeferredStart: the encoder), then the stage's ApplySettings under the
  // settings mutex. Returns how long it held the settings mutex (steady clock, ns).
  std::int64_t StartStage();
  // [timer-thread] One tick of the deferred-start timer. One deferred start runs at a
  // time: a tick that finds one in flight (a host whose timer ticks overlap) returns at
  // once, without waiting for any lock, and leaves every request for a later tick, so
  // that deleting the timer waits for at most that one. Otherwise StartStage when a
  // restart request is pending, else when a retry request is pending and the retry is
  // due: kRetryIntervalNs after the end of the last deferred start, or
  // (kRetrySettingsShare - 1) times as long as that one held the settings mutex,
  // whichever is later (steady clock). Each request is carried out once.
  void RunDeferredStart();
  // [control-thread] In file mode, logs INFO " Processing speed was <x> x realtime"
  // over the whole run. Call after the host stopped feeding audio.
  void ReportProcessingSpeed();

  // The state file.

  // [control-thread] Loads the state file and applies its settings (CStateStorage::LoadState).
  bool RestoreState();
  // [control-thread] Writes the settings when they changed (CStateStorage::SaveSettingsState).
  bool StoreState();
  // [any-thread] OnStorageFileEvent on a host event thread, waited for up to 5 s (ERROR
  // "OnFileChanged_Async timeout" after that). Without manual events it runs here.
  void OnFileChanged_Async(int kind, const std::filesystem::path& path);
  // [control-thread] How OnFileChanged_Async makes its host manual event; the host
  // attachment installs one over the host services and an empty one on detach.
  void SetManualEventFactory(ManualEventFactory factory);
  // [any-thread] The state storage.
  CStateStorage& StateStorage() { return state_storage_; }

  // Audio entry.

  // [audio-thread] The chunk count and the audio-rate watch; outside file mode warns
  // through the asynchronous logger when the rate is more than 1 % off.
  void AudioTick();

  // Host values. Names that the host gives are stored under the part after their first
  // "."; the getters take names unchanged.

  // [control-thread] Sets a host value and notifies the listeners.
  void SetMetadataValue(const std::string& name, const std::string& value);
  // [control-thread] Withdraws a host value; false when there was none.
  bool ClearMetadataValue(const std::string& name);
  // [control-thread] Sets and withdraws (null values) several host values at once, with
  // one notification; an empty list changes nothing and notifies nobody.
  void SetMetadataValues(const MetadataList& list);
  // [any-thread] Consumes a host value.
  std::optional<std::string> GetMetadataValue(const std::string& name);
  // [any-thread] Consumes a host value as a 32-bit integer (clamped).
  std::optional<std::int32_t> GetMetadataInt(const std::string& name);
  // [any-thread] Consumes a host value as a flag.
  std::optional<bool> GetMetadataBool(const std::string& name);
  // [control-thread] GetMetadataInfoList.
  MetadataInfoList ListMetadataInfos();
  // [any-thread] The store itself, for listeners and the stage.
  CMetadataStore& Metadata() { return metadata_; }

  // The JSON command protocol.

  // [control-thread] One request of a JSON client (the text ends at its first NUL):
  // "get", "change", "set", "_info", "_vars_xml", "_image", "_ico". Returns the reply
  // text; every request, malformed ones included, gets one: a request longer than
  // kMaxRequestBytes or not valid UTF-8 gets the bad-request reply. `last_sent` and
  // `full_dump` are the client's own protocol state (CJsonClientState); calls for one
  // client must not overlap, calls of different clients may. `changed` becomes true
  // when a "set" succeeded and is never cleared here. Exceptions (a failed lock,
  // exhausted memory) pass to the caller.
  std::string ProcessJson(std::string_view request, CProcessVars& last_sent, bool& full_dump,
                          bool& changed);

  // The settings-and-status exchange; each takes the settings mutex itself.

  // [any-thread] Has the stage refresh the status, unless the last refresh is less than
  // 16 ms old.
  void RefreshStatus();
  // [any-thread] Writes the record into `value` (null: everything; with kJsonSelect an
  // object selects the members). Refreshes the status first unless kJsonNoRefresh. The
  // allocator is not used: values allocate from the C heap.
  CJsonReport GetJSON(JsonValue& value, JsonAllocator& allocator, JsonOptions options) override;
  // [any-thread] Writes into `value` what differs from the client's `last_sent` record
  // and brings that record up to date; with `full_dump`, writes every selected value.
  CJsonReport DiffToJSON(CProcessVars& last_sent, JsonValue& value, JsonOptions options,
                         bool full_dump);
  // [any-thread] Reads settings from `value` into the record and, when given, into
  // `reference`, then has the stage apply them. When the request fails as a whole
  // (either read), the settings and `reference` are restored to what they were before
  // it, and the stage applies the restored settings.
  CJsonReport SetJSON(const JsonValue& value, JsonOptions options,
                      CProcessVars* reference) override;
  // [any-thread] The product information object. Owned by the caller.
  static JsonValue GetInfoJSON();
  // [any-thread] Copies the settings record.
  void CopySettings(CSettings& settings);
  // [any-thread] A preset difference, always empty: null stays null, an empty object
  // becomes null, an object with members stays; anything else fails.
  CJsonReport DiffPresetToJSON(JsonValue& value);

  // Auxiliary outputs.

  // [control-thread] Takes GetAuxOutputList and sets up a buffer of `frames` frames at
  // `rate` (not 0) for every output. Runs before the host can reach the instance.
  void SetupAuxOutputs(std::int32_t frames, std::int32_t rate);
  // [any-thread] The outputs; valid until the next SetupAuxOutputs.
  const AuxOutputList& GetAuxOutputs() const { return aux_outputs_.List(); }
  // [any-thread] Switches the first output of exactly that name; false when none has it.
  bool ActivateAuxOutput(std::string_view name, bool on);
  // [any-thread] Whether the first output of exactly that name is active.
  bool IsAuxOutputActive(std::string_view name) const;

  // [any-thread] The instance's name (its log header); fixed after construction.
  const std::string& GetInstanceName() const override { return instance_name_; }
  // [any-thread] Frames per chunk; 0 until CreateStages or SetProcessChunkFrames.
  std::int32_t GetFrames() const { return frames_; }
  // [any-thread] Whether the host processes a file.
  bool IsFileMode() const { return file_mode_; }
  // [any-thread] The object's own copy of the host parameters.
  const CPluginParameters& Parameters() const { return parameters_; }
  // [control-thread] The undo and redo history of the settings (nothing records into
  // it yet).
  Undoredo& History() { return undo_; }

  // The settings mutex and the record it guards. [any-thread] for the mutex; the record
  // only while holding it.
  std::mutex& SettingsMutex() override { return settings_mutex_; }
  CProcessVars& Vars() { return vars_; }
  CSettings& StoredSettings() override { return vars_.settings; }

  // [any-thread] The operating flag: false until the first deferred start.
  bool IsOperating() const override { return operating_.load(std::memory_order_acquire); }

  // [audio-thread] Asks for a deferred start; merges with a request still pending.
  void RaiseRestartRequest() override { restart_request_.store(true, std::memory_order_release); }
  // [timer-thread] Takes the pending restart request, if any.
  bool TakeRestartRequest() { return restart_request_.exchange(false, std::memory_order_acq_rel); }
  // [audio-thread] Asks for another attempt at what the library refused (the encoder,
  // a destination); merges with a request still pending.
  void RaiseRetryRequest() override { retry_request_.store(true, std::memory_order_release); }

  // [any-thread] The stage, or null before creation and after destruction. Owned by
  // this object.
  CProcessStage* GetStage() const { return stage_.load(std::memory_order_acquire); }

 protected:
  // [control-thread] Installs `stage` (owned from now on) and returns the stage that
  // was installed before, which the caller owns.
  CProcessStage* ExchangeStage(CProcessStage* stage) {
    return stage_.exchange(stage, std::memory_order_acq_rel);
  }

 private:
  // The members in the order of their construction. The state storage joins with its
  // own part of the system. The undo object only keeps the address of its store, which
  // is constructed after it and destroyed before it.
  std::int32_t frames_ = 0;
  std::string instance_name_;
  std::mutex settings_mutex_;
  CProcessVars vars_;
  std::atomic<bool> operating_{false};
  std::atomic<bool> restart_request_{false};
  std::atomic<bool> retry_request_{false};
  // Whether a deferred start runs; the next retry's earliest time (steady clock),
  // written and read only by the deferred start that set the flag.
  std::atomic<bool> deferred_start_running_{false};
  std::int64_t next_retry_ns_ = 0;
  std::atomic<CProcessStage*> stage_{nullptr};
  const CPluginParameters parameters_;
  // Declared before the adapters it makes, so that it is destroyed after them.
  std::shared_ptr<CHostServices> host_services_;
  std::shared_ptr<CTimer> deferred_start_timer_;
  std::shared_ptr<CManualEvent> metadata_event_;
  CAuxOutputs aux_outputs_;
  const bool file_mode_;
  Undoredo undo_;
  CStateStorage state_storage_;
  CAudioRateWatch audio_watch_;
  std::atomic<std::int64_t> last_status_refresh_{0};
  CUndoredoStore undo_store_;
  CMetadataStore metadata_;
  std::mutex event_factory_mutex_;
  ManualEventFactory manual_event_factory_;
  std::unique_ptr<CFileNotifier> state_file_watch_;
};
