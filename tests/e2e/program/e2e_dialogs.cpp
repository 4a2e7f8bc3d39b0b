#include "e2e/program/e2e_dialogs.h"

#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <string>

#include "shell/gtk/glib_handles.h"

namespace ardevo {
namespace {

using gtk::GCharPtr;

constexpr CommandSpec kOpenDialogs = {"e2e_open_dialogs", RunMode::sync, {}};

constexpr std::array<ArgSpec, 2> kAnswerArgs = {{{"accept", ArgKind::boolean}, {"path", ArgKind::optional_text}}};
constexpr CommandSpec kAnswerDialog = {"e2e_answer_dialog", RunMode::sync, kAnswerArgs};

// The last shown top-level window of the type, or null.
GtkWindow* shown_dialog(GType type) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item; item = item->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_WINDOW(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

std::string text_or_empty(const char* text) { return text ? std::string(text) : std::string(); }

// The label of the application window the dialog is modal to, or null.
nlohmann::json owner_of(GtkWindow* dialog) {
  GtkWindow* owner = gtk_window_get_transient_for(dialog);
  const char* role = owner ? gtk_window_get_role(owner) : nullptr;
  return role ? nlohmann::json(role) : nlohmann::json(nullptr);
}

nlohmann::json file_chooser_state(GtkWindow* window) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(window);
  GCharPtr name(gtk_file_chooser_get_current_name(chooser));
  GCharPtr folder(gtk_file_chooser_get_current_folder(chooser));
  nlohmann::json filters = nlohmann::json::array();
  GSList* list = gtk_file_chooser_list_filters(chooser);
  for (GSList* item = list; item; item = item->next) {
    filters.push_back(text_or_empty(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data))));
  }
  g_slist_free(list);
  return {{"title", text_or_empty(gtk_window_get_title(window))},
          {"name", text_or_empty(name.get())},
          {"folder", text_or_empty(folder.get())},
          {"filters", filters},
          {"confirmsOverwrite", gtk_file_chooser_get_do_overwrite_confirmation(chooser) == TRUE},
          {"owner", owner_of(window)}};
}

nlohmann::json message_state(GtkWindow* window) {
  gchar* raw_text = nullptr;
  g_object_get(window, "text", &raw_text, nullptr);
  GCharPtr text(raw_text);
  return {{"text", text_or_empty(text.get())}, {"owner", owner_of(window)}};
}

// The first of the responses that the dialog has a button for.
int response_with_button(GtkDialog* dialog, std::initializer_list<int> responses) {
  for (int response : responses) {
    if (gtk_dialog_get_widget_for_response(dialog, response)) return response;
  }
  return GTK_RESPONSE_CANCEL;
}

struct PendingResponse {
  GtkDialog* dialog;
  int response;
  // A folder chooser is answered once it answers this folder (empty: at once).
  std::string folder;
  int polls_left;
};

gboolean give_pending_response(gpointer data) {
  auto* answer = static_cast<PendingResponse*>(data);
  if (!answer->folder.empty() && --answer->polls_left > 0) {
    GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(answer->dialog)));
    if (!chosen || answer->folder != chosen.get()) return G_SOURCE_CONTINUE;
  }
  std::unique_ptr<PendingResponse> done(answer);
  gtk_dialog_response(done->dialog, done->response);
  g_object_unref(done->dialog);
  return G_SOURCE_REMOVE;
}

// The answer is given from the main loop after the command has answered: a
// dialog may run a nested loop of its own (the overwrite question) meanwhile.
void respond_later(GtkDialog* dialog, int response) {
  g_idle_add(give_pending_response, new PendingResponse{GTK_DIALOG(g_object_ref(dialog)), response, {}, 0});
}

// Accepts a folder chooser once it answers `folder`: it goes to a folder
// asynchronously, and until then answers the folder (or selection) it showed
// before. After about five seconds it is accepted whatever it answers, so
// that a test sees the wrong pick.
void respond_when_folder_shown(GtkDialog* dialog, const std::string& folder) {
  g_timeout_add(20, give_pending_response,
                new PendingResponse{GTK_DIALOG(g_object_ref(dialog)), GTK_RESPONSE_ACCEPT, folder, 250});
}

}  // namespace

std::array<std::string_view, 2> e2e_dialog_command_names() { return {kOpenDialogs.name, kAnswerDialog.name}; }

void register_e2e_dialog_commands(CommandRegistry& registry) {
  // {fileChooser: {title, name, folder, filters, confirmsOverwrite, owner} or
  //  null, message: {text, owner} or null}: the dialogs a user would see now;
  //  owner is the label of the window the dialog is modal to. A message
  // dialog in front of a file chooser (the overwrite question) counts first.
  registry.add_custom(kOpenDialogs, [](const CommandArgs&, CommandContext&) -> CommandResult {
    GtkWindow* chooser = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
    GtkWindow* message = shown_dialog(GTK_TYPE_MESSAGE_DIALOG);
    return nlohmann::json{{"fileChooser", chooser ? file_chooser_state(chooser) : nlohmann::json(nullptr)},
                          {"message", message ? message_state(message) : nlohmann::json(nullptr)}};
  });
  // Answers the message dialog when one is shown, else the file chooser:
  // accept with `path` typed as the name (a full path), or in a folder
  // dialog gone to as the folder, or cancel.
  registry.add_custom(kAnswerDialog, [](const CommandArgs& args, CommandContext&) -> CommandResult {
    const bool accept = args.boolean("accept");
    if (GtkWindow* message = shown_dialog(GTK_TYPE_MESSAGE_DIALOG)) {
      GtkDialog* dialog = GTK_DIALOG(message);
      respond_later(dialog, accept ? response_with_button(dialog, {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_YES, GTK_RESPONSE_OK})
                                   : response_with_button(dialog, {GTK_RESPONSE_CANCEL, GTK_RESPONSE_NO}));
      return nlohmann::json(nullptr);
    }
    GtkWindow* chooser = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
    if (!chooser) return std::unexpected(std::string("no dialog is open"));
    const auto path = args.optional_text("path");
    if (accept && path) {
      GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
      // A folder dialog answers its current folder when nothing is selected.
      if (gtk_file_chooser_get_action(files) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
        gtk_file_chooser_set_current_folder(files, path->c_str());
        respond_when_folder_shown(GTK_DIALOG(chooser), *path);
        return nlohmann::json(nullptr);
      }
      gtk_file_chooser_set_current_name(files, path->c_str());
    }
    respond_later(GTK_DIALOG(chooser), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    return nlohmann::json(nullptr);
  });
}

}  // namespace ardevo
