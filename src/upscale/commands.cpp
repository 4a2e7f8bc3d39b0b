/*
 * Registers the upscale commands and turns their arguments into calls on the shared
 * UpscaleJobState. Each handler holds its own copy of UpscaleSettings. The GPU answer comes from
 * settings.gpu_probe when it is set, and from gpu_present otherwise. Both start commands go
 * through start_job, differing only in the runner they pass, and return null at once while the job
 * runs on the task runtime. Progress reaches the calling window through an UpscaleReporter.
 */
#include <exception>

#include "core/command_table.h"
#include "core/shared_states.h"
#include "core/task_runtime.h"
#include "platform/gpu_probe.h"
#include "upscale/image_job.h"
#include "upscale/job_state.h"
#include "upscale/runtime.h"
#include "upscale/upscale.h"
#include "upscale/video_job.h"

namespace ardevo {
namespace {

using JobRunner = void (*)(UpscaleJobState&, FfmpegReady&, const UpscaleReporter&,
                           const UpscaleJobRequest&);

bool gpu_found(const UpscaleSettings& settings) {
  // A set probe takes precedence, and the real probe is then not called.
  return settings.gpu_probe ? *settings.gpu_probe : gpu_present();
}

CommandResult check_upscale_support(const UpscaleSettings& settings) {
  return upscale_support_payload(upscale_support(gpu_found(settings)));
}

CommandResult cancel_upscale_command(const CommandArgs&, CommandContext& context) {
  // Only raises the cancel; the reply is null whatever state the job is in.
  cancel_upscale(context.states.upscale_job);
  return nlohmann::json(nullptr);
}

CommandResult prepare_upscale_runtime(CommandContext& context, const UpscaleSettings& settings) {
  const UpscaleSupport support = upscale_support(gpu_found(settings));
  // Unsupported hardware is refused before anything is downloaded.
  if (!support.supported) return std::unexpected(support.message);
  UpscaleJobState& state = context.states.upscale_job;
  // A cancel left from an earlier download or job must not stop this one;
  // a running job's pending cancel is its own and stays.
  if (!state.busy.load()) state.cancel.exchange(false);
  // The reporter is addressed to the window that sent the command.
  auto folder = ensure_upscale_runtime(state, UpscaleReporter(context.shell, context.origin.webview_label),
                                       settings.upscaler);
  if (!folder) return std::unexpected(folder.error());
  return nlohmann::json(nullptr);
}

CommandResult start_job(const CommandArgs& args, CommandContext& context, const UpscaleSettings& settings,
                        JobRunner run) {
  UpscaleJobState& state = context.states.upscale_job;
  // A refusal from begin_upscale_job ends the command before any work is scheduled; on success it
  // yields the engine_model used in the request.
  auto engine_model = begin_upscale_job(state, context.states.transcript_job, gpu_found(settings),
                                        args.text("model"), args.u32("scale"));
  if (!engine_model) return std::unexpected(engine_model.error());
  UpscaleJobRequest job{args.text("input"), args.text("output"), args.text("model"),
                        *engine_model, args.u32("scale"), settings.upscaler};
  // state and ffmpeg_ready are captured by reference, so these states must outlive the job; the
  // request and the reporter are carried inside the lambda.
  auto work = [&state, &ffmpeg_ready = context.states.ffmpeg_ready, run, reporter = UpscaleReporter(context.shell, context.origin.webview_label),
               job = std::move(job)] { run(state, ffmpeg_ready, reporter, job); };
  // Without a runtime the job runs on this thread, and the command returns only after the job
  // ends.
  if (context.runtime) {
    context.runtime->spawn_blocking(std::move(work));
  } else {
    work();
  }
  return nlohmann::json(nullptr);
}

}  // namespace

void register_upscale_commands(CommandRegistry& registry, UpscaleSettings settings) {
  // settings is copied into each lambda, so later changes to the caller's value reach none of the
  // handlers.
  registry.add("check_upscale_support",
               [settings](const CommandArgs&, CommandContext&) { return check_upscale_support(settings); });
  registry.add("cancel_upscale", cancel_upscale_command);
  registry.add("prepare_upscale_runtime", [settings](const CommandArgs&, CommandContext& context) {
    return prepare_upscale_runtime(context, settings);
  });
  registry.add("start_image_upscale", [settings](const CommandArgs& args, CommandContext& context) {
    return start_job(args, context, settings, run_image_upscale_job);
  });
  registry.add("start_upscale", [settings](const CommandArgs& args, CommandContext& context) {
    return start_job(args, context, settings, run_video_upscale_job);
  });
}

}  // namespace ardevo
