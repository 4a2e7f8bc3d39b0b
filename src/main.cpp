/*
 * Runs the app host built from the command line with every command.
 */
#include "app/all_commands.h"
#include "app/run_app.h"
#include "shell/app_host.h"

int main(int argc, char** argv) {
  ardevo::run_app(*ardevo::make_app_host(argc, argv), ardevo::all_commands());
}
