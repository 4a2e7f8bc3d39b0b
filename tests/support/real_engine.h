// The real translation engine of the tests: llama-server built from the
// pinned llama.cpp source (LLAMA_SERVER), a model made by
// tools/make_test_llama_model that answers every chat request with
// TEST_MODEL_ANSWER at once, and the program's shipped chat template. The
// target ardevo_test_real_engine defines the paths and builds the server.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/process.h"

namespace ardevo::testing {

inline constexpr const char* TEST_MODEL_ANSWER = "訳文";

// The server's thread count, which it reads from the environment it inherits
// from the program: by default it takes every core, and on a busy machine its
// threads then wait on each other for seconds per token even with this tiny
// model; one thread answers in milliseconds.
inline constexpr const char* SERVER_THREADS_ENV = "LLAMA_ARG_THREADS";
inline constexpr const char* SERVER_THREADS = "1";

// Writes the generated model to `path`.
inline void make_test_llama_model(const std::filesystem::path& path) {
  SpawnOptions options;
  options.argv = {LLAMA_MODEL_TOOL, "--gguf-py", LLAMA_GGUF_PY, path.string()};
  auto made = run_process(options);
  if (!made || !made->status.success()) {
    throw std::runtime_error("the model generator failed: " + (made ? made->err : made.error()));
  }
}

// Lays out an engine folder as the sibling application's installer leaves
// it: the server, `model` and the shipped template, a speech server that is
// never started, and both installation records naming them.
inline void lay_out_real_engine(const std::filesystem::path& folder,
                                const std::filesystem::path& model,
                                const std::string& backend = "cpu") {
  namespace fs = std::filesystem;
  const auto copy = [](const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  };
  const auto write = [](const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  };
  const fs::path server = folder / "data/engine/runtime/llama-cpu/llama-server";
  const fs::path installed_model = folder / "data/engine/models/plamo.gguf";
  const fs::path templ = folder / "data/engine/templates/plamo-translate.jinja";
  const fs::path speech = folder / "data/nemotron/runtime/nemo/bin/nemo-speech";
  const fs::path speech_model = folder / "data/nemotron/models/nemotron.gguf";
  copy(LLAMA_SERVER, server);
  copy(model, installed_model);
  copy(SHIPPED_TEMPLATE, templ);
  write(speech, "#!/bin/sh\nexit 1\n");
  fs::permissions(speech, fs::perms::owner_exec, fs::perm_options::add);
  write(speech_model, "n");
  write(folder / "data/engine/installation.json",
        nlohmann::json{{"backend", backend},
                       {"llama_server", server.string()},
                       {"model_path", installed_model.string()},
                       {"template_path", templ.string()},
                       {"version", 1}}
            .dump(2));
  write(folder / "data/nemotron/installation.json",
        nlohmann::json{{"backend", "cpu"},
                       {"executable", speech.string()},
                       {"model", speech_model.string()},
                       {"version", 1}}
            .dump(2));
}

}  // namespace ardevo::testing
