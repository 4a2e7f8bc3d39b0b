// Stand-in host for builds without the desktop shell: it assembles nothing and
// refuses to build, so the program ends with its build failure.
#include "shell/app_host.h"

namespace ardevo {
namespace {

class NullAppHost : public AppHost {
 public:
  NullAppHost(int argc, char** argv) : args_(argv, argv + argc) {}
  void register_single_instance(SecondStartHandler) override {}
  void register_setup_hook(SetupHook) override {}
  void register_call_handler(CallHandler) override {}
  std::expected<void, std::string> build(const AppConfig&) override {
    return std::unexpected(std::string("this build has no desktop shell"));
  }
  int run() override { return 0; }
  const std::vector<std::string>& args() const override { return args_; }

 private:
  std::vector<std::string> args_;
};

}  // namespace

std::unique_ptr<AppHost> make_app_host(int argc, char** argv) {
  return std::make_unique<NullAppHost>(argc, argv);
}

}  // namespace ardevo
