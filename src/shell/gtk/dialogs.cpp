/*
 * Builds GTK native file choosers and message dialogs from request structs and passes the user's
 * answer to a callback. Each show function moves its callback to the heap and hands it to the
 * "response" signal as user data. The handler takes that allocation back into a unique_ptr,
 * destroys the dialog, and only then calls the callback.
 */
#include "shell/gtk/dialogs.h"

#include <cctype>

#include "shell/gtk/glib_handles.h"

namespace ardevo::gtk {
namespace {

// Both open and open_multiple fall to OPEN. Multiple selection is set separately in
// show_file_dialog.
GtkFileChooserAction action_for(FileDialogRequest::Mode mode) {
  switch (mode) {
    case FileDialogRequest::Mode::save:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case FileDialogRequest::Mode::open_folder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    default:
      return GTK_FILE_CHOOSER_ACTION_OPEN;
  }
}

struct FileDialogState {
  GtkFileChooserNative* dialog;
  FileDialogDone done;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the state allocated in show_file_dialog. It is deleted when this
  // handler returns, after done has run.
  std::unique_ptr<FileDialogState> state(static_cast<FileDialogState*>(data));
  std::vector<std::filesystem::path> chosen;
  // Any response other than accept, such as cancel or closing the window, leaves chosen empty.
  // That is how done learns of a cancel.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item; item = item->next) {
      chosen.emplace_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(files, g_free);
  }
  // destroy closes the native dialog. unref drops the reference gtk_file_chooser_native_new
  // returned.
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  state->done(std::move(chosen));
}

// Any other kind, including an empty or misspelt one, gives an info dialog.
GtkMessageType message_type_for(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

GtkButtonsType buttons_for(MessageDialogRequest::Buttons buttons) {
  switch (buttons) {
    case MessageDialogRequest::Buttons::ok_cancel:
      return GTK_BUTTONS_OK_CANCEL;
    case MessageDialogRequest::Buttons::yes_no:
      return GTK_BUTTONS_YES_NO;
    default:
      return GTK_BUTTONS_OK;
  }
}

}  // namespace

// Each letter becomes a bracket of its lower and upper case, and each glob metacharacter is
// bracketed so it matches literally. For example, "t?" gives "*.[tT][?]" and "tar.gz" gives
// "*.[tT][aA][rR].[gG][zZ]".
std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  // Reading bytes as unsigned char keeps std::isalpha, tolower and toupper defined for bytes above
  // 127.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void show_file_dialog(const FileDialogRequest& request, FileDialogDone done) {
  const bool saving = request.mode == FileDialogRequest::Mode::save;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.empty() ? nullptr : request.title.c_str(), request.parent,
      action_for(request.mode), saving ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser,
                                       request.mode == FileDialogRequest::Mode::open_multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (request.start_folder) {
    gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
  }
  if (saving && request.default_name) {
    gtk_file_chooser_set_current_name(chooser, request.default_name->c_str());
  }
  for (const FileFilter& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  // Ownership of the state passes to on_file_response through the signal's user data.
  auto* state = new FileDialogState{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// done gets true only for OK or Yes. Cancel, No or closing the window all give false.
void show_message_dialog(const MessageDialogRequest& request, std::function<void(bool)> done) {
  GtkWidget* dialog = gtk_message_dialog_new(
      request.parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type_for(request.kind), buttons_for(request.buttons), "%s", request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  auto* callback = new std::function<void(bool)>(std::move(done));
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                     std::unique_ptr<std::function<void(bool)>> finish(
                         static_cast<std::function<void(bool)>*>(data));
                     gtk_widget_destroy(GTK_WIDGET(self));
                     (*finish)(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
                   }),
                   callback);
  gtk_widget_show(dialog);
}

}  // namespace ardevo::gtk
