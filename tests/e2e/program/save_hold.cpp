#include "e2e/program/save_hold.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace ardevo {
namespace {

constexpr std::array<ArgSpec, 1> kHoldArgs = {{{"hold", ArgKind::boolean}}};
constexpr CommandSpec kHoldSaves = {"e2e_hold_image_saves", RunMode::sync, kHoldArgs};

// A held write goes ahead after this at the latest, so that a test that ends
// without letting go leaves no task waiting.
constexpr auto kLongestHold = std::chrono::minutes(2);

struct SaveHold {
  std::mutex mutex;
  std::condition_variable let_go;
  bool on = false;
  std::uint64_t waiting = 0;
  // Counts the let-gos, so that a write goes once the hold it met is let go
  // even if a new hold comes before it wakes.
  std::uint64_t let_gos = 0;
};

}  // namespace

std::string_view save_hold_command_name() { return kHoldSaves.name; }

void register_save_hold(CommandRegistry& registry) {
  const CommandRegistry::Entry* save = registry.find("save_image_bytes");
  if (!save) throw std::logic_error("save_image_bytes is not registered");
  auto hold = std::make_shared<SaveHold>();
  registry.add("save_image_bytes", [hold, write = save->handler](const CommandArgs& args, CommandContext& context) {
    {
      std::unique_lock lock(hold->mutex);
      if (hold->on) {
        const std::uint64_t met = hold->let_gos;
        ++hold->waiting;
        hold->let_go.wait_for(lock, kLongestHold, [&] { return hold->let_gos != met; });
        --hold->waiting;
      }
    }
    return write(args, context);
  });
  // {hold}: puts the hold on, or lets it go and with it every write waiting.
  // Answers {waiting}: how many writes were waiting at the hold.
  registry.add_custom(kHoldSaves, [hold](const CommandArgs& args, CommandContext&) -> CommandResult {
    std::scoped_lock lock(hold->mutex);
    const std::uint64_t waiting = hold->waiting;
    hold->on = args.boolean("hold");
    if (!hold->on) {
      ++hold->let_gos;
      hold->let_go.notify_all();
    }
    return nlohmann::json{{"waiting", waiting}};
  });
}

}  // namespace ardevo
