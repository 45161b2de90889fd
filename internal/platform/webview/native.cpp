// The native transport: one GTK 3 window holding a WebKitGTK 4.1 web view.
// GTK belongs to the thread that calls Run (the UI thread); everything else
// reaches it through Post, a queue the UI thread drains. Once the loop has
// ended the queue refuses work, so a waiting caller gets "the window is
// closed" instead of hanging.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "internal/platform/webview/protocol.h"
#include "internal/platform/webview/window_internal.h"

namespace webview::internal {

namespace {

// Open builds the window on the calling thread, runs the GTK loop and returns after the window is
// destroyed. The page's files are served by OnScheme, and its bridge messages go from OnMessage to
// StartCall, which answers on a separate thread and posts the reply back. Other threads reach GTK
// through Post and Drain, and RunSync adds waiting for the result. At the end closed_ is set
// first, which refuses queued work and frees the waiters, and then Open waits for running calls
// and the start hook.
constexpr const char* kScheme = "app";
// The root, as on the loopback transport: a single-page UI routes by the
// location's path, and "/index.html" is no route of its own.
constexpr const char* kStartPage = "app://localhost/";
constexpr const char* kOrigin = "app://localhost/";
// The signal name connected in Open ends in this same word; change both together or the page's
// messages reach no handler.
constexpr const char* kHandler = "bridge";

base::Error Closed() { return base::Error("the window is closed"); }

// GTK's patterns are case-sensitive; the dialogs' filters are not.
std::string CaseInsensitive(std::string_view pattern) {
  // Letters become two-character sets and the rest is copied, so "*.png" turns into
  // "*.[pP][nN][gG]". The casts to unsigned char are needed because the ctype functions are
  // undefined for negative values.
  std::string out;
  for (char c : pattern) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      out += '[';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

class NativeWindow : public UiContext {
 public:
  NativeWindow(const WindowOptions& options, const Bridge& bridge) : options_(options), bridge_(bridge) {}

  base::Status Open();

  void Emit(std::string_view name, std::optional<Json> payload) override {
    // The script tests window.bridge first, so a document without the runtime ignores the event.
    // Emit does not wait: the script is copied into the task, and an event sent after closing is
    // dropped.
    std::string script = "window.bridge&&window.bridge._emit(" + protocol::EventJson(name, payload) + ");";
    Post([this, script] { Evaluate(script); }, [] {});
  }
  base::Result<std::string> MessageDialog(const MessageDialogOptions& options) override {
    // Writing to a local from the UI thread is sound because RunSync does not return before the
    // task has run or been refused.
    base::Result<std::string> result = base::Fail(Closed());
    if (!RunSync([&] { result = ShowMessage(options); })) return base::Fail(Closed());
    return result;
  }
  base::Result<std::string> OpenFileDialog(const OpenFileDialogOptions& options) override {
    base::Result<std::string> result = base::Fail(Closed());
    if (!RunSync([&] { result = ShowOpenFile(options); })) return base::Fail(Closed());
    return result;
  }
  base::Status OpenUrl(std::string_view url) override { return OpenInBrowser(url); }
  void WindowUnminimise() override {
    (void)RunSync([this] { gtk_window_deiconify(GTK_WINDOW(window_)); });
  }
  void WindowShow() override {
    (void)RunSync([this] {
      gtk_widget_show(window_);
      gtk_window_present(GTK_WINDOW(window_));
    });
  }
  void WindowSetAlwaysOnTop(bool on_top) override {
    (void)RunSync([this, on_top] { gtk_window_set_keep_above(GTK_WINDOW(window_), on_top); });
  }
  void Quit() override {
    // Destroying the window leads to OnDestroy, which ends gtk_main. Off the UI thread this is
    // queued, so Quit can return before the window is gone. A second Quit finds window_ null and
    // does nothing, and one made from on_shutdown stops at closed_.
    auto quit = [this] {
      quitting_ = true;
      if (window_ != nullptr) gtk_widget_destroy(window_);
    };
    if (OnUiThread()) {
      if (!closed_) quit();
      return;
    }
    Post(quit, [] {});
  }

 private:
  // One of the two functions is called for a queued task: `run` on the UI thread, or `refused`
  // once the window is closed. RunSync relies on this, since either one fulfils the promise it
  // waits for.
  struct Task {
    std::function<void()> run;
    std::function<void()> refused;
  };

  bool OnUiThread() const { return std::this_thread::get_id() == ui_thread_; }

  void Post(std::function<void()> run, std::function<void()> refused) {
    {
      // closed_ is tested under the lock that CloseQueue sets it under, so no task can slip into
      // the queue after it was emptied. `refused` is called with the lock released, because the
      // mutex is not recursive and the callback is the caller's code. scheduled_ keeps a burst of
      // posts down to one pending Drain.
      std::lock_guard lock(post_mu_);
      if (!closed_) {
        tasks_.push_back(Task{std::move(run), std::move(refused)});
        if (!scheduled_) {
          scheduled_ = true;
          g_idle_add_full(G_PRIORITY_DEFAULT, &NativeWindow::Drain, this, nullptr);
        }
        return;
      }
    }
    refused();
  }

  // Runs `fn` on the UI thread and waits for it; false once the window is closed.
  bool RunSync(const std::function<void()>& fn) {
    // On the UI thread the function runs directly: queueing it and waiting would block the very
    // thread that drains the queue.
    if (OnUiThread()) {
      if (closed_) return false;
      fn();
      return true;
    }
    // The promise is shared with the task because the waiter may wake and return while set_value
    // is still finishing. `fn` can go by reference, as the caller stays blocked until it has run.
    auto done = std::make_shared<std::promise<bool>>();
    auto future = done->get_future();
    Post(
        [&fn, done] {
          fn();
          done->set_value(true);
        },
        [done] { done->set_value(false); });
    return future.get();
  }

  static gboolean Drain(gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    std::deque<Task> tasks;
    {
      // The tasks are taken out in one swap and run without the lock, so they may post again.
      // scheduled_ is cleared before they run: a dialog task spins a nested loop, and work posted
      // meanwhile gets a new Drain instead of waiting for the dialog to close.
      std::lock_guard lock(self->post_mu_);
      tasks.swap(self->tasks_);
      self->scheduled_ = false;
    }
    for (auto& t : tasks) {
      if (self->closed_) {
        t.refused();
      } else {
        t.run();
      }
    }
    return G_SOURCE_REMOVE;
  }

  void CloseQueue() {
    std::deque<Task> tasks;
    {
      std::lock_guard lock(post_mu_);
      closed_ = true;
      tasks.swap(tasks_);
    }
    for (auto& t : tasks) t.refused();
  }

  void Evaluate(const std::string& script) {
    // A batch can hold an event behind a quit: the quit destroys the window, OnDestroy clears
    // view_, and the event then ends here.
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  base::Result<std::string> ShowMessage(const MessageDialogOptions& o);
  base::Result<std::string> ShowOpenFile(const OpenFileDialogOptions& o);

  static void OnScheme(WebKitURISchemeRequest* request, gpointer data);
  static gboolean OnMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data);
  static void OnDestroy(GtkWidget*, gpointer data);

  void StartCall(std::string message, WebKitScriptMessageReply* reply, JSCContext* context);

  // Both are references to the caller's objects and must outlive Open. Code that can run after
  // Open has returned, such as a dialog request on a kept context, must not use them.
  const WindowOptions& options_;
  const Bridge& bridge_;
  // Set at the start of Open and not changed afterwards, so other threads can read it without a
  // lock.
  std::thread::id ui_thread_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool quitting_ = false;

  std::mutex post_mu_;
  std::deque<Task> tasks_;
  bool scheduled_ = false;
  // Atomic because RunSync, Quit and Drain read it without post_mu_, although it is written under
  // that lock.
  std::atomic<bool> closed_{false};

  std::mutex calls_mu_;
  std::condition_variable calls_cv_;
  // Guarded by calls_mu_. It counts calls from before their thread starts until their reply has
  // been posted, not until the page has received it.
  int calls_in_flight_ = 0;
};

base::Result<std::string> NativeWindow::ShowMessage(const MessageDialogOptions& o) {
  auto buttons = DialogButtons(o);
  if (!buttons) return base::Fail(buttons.error());
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (o.type == "warning") type = GTK_MESSAGE_WARNING;
  if (o.type == "error") type = GTK_MESSAGE_ERROR;
  if (o.type == "question") type = GTK_MESSAGE_QUESTION;
  // The text goes in as an argument to "%s", so a percent sign in a message is shown as it is and
  // not read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr,
                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                             GTK_BUTTONS_NONE, "%s", o.message.c_str());
  if (dialog == nullptr) return base::Fail("the message dialog could not be created");
  gtk_window_set_title(GTK_WINDOW(dialog), o.title.c_str());
  for (size_t i = 0; i < buttons->size(); ++i) {
    // Labels as given: no mnemonics ("_") interpreted.
    GtkWidget* button = gtk_button_new_with_label((*buttons)[i].c_str());
    gtk_widget_set_can_default(button, TRUE);
    gtk_widget_show(button);
    // The button's index is its response number. GTK's own responses are negative, so with Yes and
    // No a result of 1 means "No", while closing the dialog gives a negative value and falls
    // through to cancel_button.
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, static_cast<gint>(i));
    if ((*buttons)[i] == o.default_button) {
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(i));
      gtk_widget_grab_focus(button);
    }
  }
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (response >= 0 && static_cast<size_t>(response) < buttons->size())
    return (*buttons)[static_cast<size_t>(response)];
  // Closed without a choice.
  return o.cancel_button;
}

base::Result<std::string> NativeWindow::ShowOpenFile(const OpenFileDialogOptions& o) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      o.title.empty() ? nullptr : o.title.c_str(), window_ ? GTK_WINDOW(window_) : nullptr,
      GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  if (dialog == nullptr) return base::Fail("the open-file dialog could not be created");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  std::error_code ec;
  // The overload with an error code does not throw, so an unreadable or missing folder is skipped
  // and the dialog opens where GTK chooses.
  if (!o.default_directory.empty() && std::filesystem::is_directory(o.default_directory, ec)) {
    gtk_file_chooser_set_current_folder(chooser, o.default_directory.c_str());
  }
  for (const auto& f : o.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.display_name.c_str());
    std::string_view rest = f.pattern;
    while (!rest.empty()) {
      // For "*.png; *.jpg" the first semicolon is at 5, giving "*.png"; the rest, " *.jpg", loses
      // its space and ends the loop because no semicolon follows. Empty pieces, as in "*.png;;",
      // add no pattern.
      size_t end = rest.find(';');
      std::string_view p = rest.substr(0, end);
      while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
      while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
      if (!p.empty()) gtk_file_filter_add_pattern(filter, CaseInsensitive(p).c_str());
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  // Stays empty when the user cancels, so callers see an empty path as success without a choice,
  // not as an error.
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    char* name = gtk_file_chooser_get_filename(chooser);
    if (name != nullptr) {
      path = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return path;
}

void NativeWindow::OnScheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = protocol::FindFile(self->options_.files, path ? path : "/");
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes live as long as the program: no copy.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(file->bytes.data(), static_cast<gssize>(file->bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->bytes.size()));
  std::string mime(protocol::MimeType(file->path));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // WebKit gets the bare type here, for instance "text/html" out of "text/html; charset=utf-8",
  // while the header below keeps the full value. Without a semicolon, find gives npos and substr
  // keeps the whole text.
  webkit_uri_scheme_response_set_content_type(response, mime.substr(0, mime.find(';')).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  for (const auto& [name, value] : self->options_.response_headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes ownership of the headers, which is why they are not released below, unlike
  // the response and the stream.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

gboolean NativeWindow::OnMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  // Only our own pages reach the program.
  const char* uri = webkit_web_view_get_uri(self->view_);
  if (uri == nullptr || !std::string_view(uri).starts_with(kOrigin)) {
    webkit_script_message_reply_return_error_message(reply, "bridge calls are only taken from the built-in UI");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "bridge message is not a text");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string message(text ? text : "");
  g_free(text);
  // The context is borrowed from the value, and the reply would not outlive this handler. Both get
  // an extra reference for the answer that comes later; StartCall's posted task, or its failure
  // branch, gives them back.
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  self->StartCall(std::move(message), reply, context);
  return TRUE;
}

void NativeWindow::StartCall(std::string message, WebKitScriptMessageReply* reply, JSCContext* context) {
  {
    // Counted before the thread exists: if the thread did it itself, Open could see zero and
    // return while a call was about to start using the bridge.
    std::lock_guard lock(calls_mu_);
    ++calls_in_flight_;
  }
  // A thread of its own keeps a slow method from freezing the window. It also lets a method ask
  // for a dialog, which needs the UI thread free to show it.
  auto work = [this, message = std::move(message), reply, context] {
    std::string answer =
        protocol::Answer(bridge_, message, [this](const base::json::Node& request) -> base::Result<Json> {
          std::string op, url;
          base::json::RecordReader r("request");
          r.Text("op", &op).Text("url", &url);
          auto st = r.Read(request);
          if (!st) return base::Fail(st.error());
          if (op != "openurl") return base::Fail(base::Errorf("unknown runtime operation '{}'", op));
          auto opened = OpenUrl(url);
          if (!opened) return base::Fail(opened.error());
          return Json(nullptr);
        });
    // The JavaScript value and the reply belong to the UI thread, so the finished text travels
    // back through the queue.
    Post(
        [answer, reply, context] {
          JSCValue* value = jsc_value_new_string(context, answer.c_str());
          webkit_script_message_reply_return_value(reply, value);
          g_object_unref(value);
          webkit_script_message_reply_unref(reply);
          g_object_unref(context);
        },
        // The page is gone with the window; its reply is not touched off the UI thread.
        [] {});
    {
      std::lock_guard lock(calls_mu_);
      --calls_in_flight_;
    }
    calls_cv_.notify_all();
  };
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    {
      std::lock_guard lock(calls_mu_);
      --calls_in_flight_;
    }
    webkit_script_message_reply_return_error_message(reply, "no thread for the call");
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
}

gboolean NativeWindow::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  // FALSE leaves other decisions, such as those on responses, to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string_view uri = webkit_uri_request_get_uri(request);
  // The bridge is open to whatever page the view shows: it never leaves
  // the built-in UI.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (uri.starts_with(kOrigin) || uri == "about:blank")) {
    return FALSE;
  }
  // Ignoring cancels the navigation, and TRUE tells WebKit that the decision has been made.
  // Requests for a new window end here even for the UI's own addresses.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean NativeWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  // FALSE lets GTK go on to destroy the window, TRUE keeps it. The hook runs on the UI thread, and
  // an exception from it is caught because it must not pass through GTK's C code; the window then
  // closes.
  if (self->quitting_ || !self->options_.on_before_close) return FALSE;
  bool keep_open = false;
  try {
    keep_open = self->options_.on_before_close(*self);
  } catch (...) {
    keep_open = false;
  }
  return keep_open ? TRUE : FALSE;
}

void NativeWindow::OnDestroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  // GTK is disposing of the widgets, so both pointers are cleared for the null checks in Quit,
  // Evaluate and the dialogs.
  self->window_ = nullptr;
  self->view_ = nullptr;
  gtk_main_quit();
}

base::Status NativeWindow::Open() {
  ui_thread_ = std::this_thread::get_id();
  // Without a GPU (Xvfb, a bare X server) WebKit's compositing paints nothing.
  std::error_code ec;
  // A value already in the environment is left alone, whatever it is.
  if (std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE") == nullptr && !std::filesystem::exists("/dev/dri", ec)) {
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    CloseQueue();
    return base::Fail("webview: cannot open the display");
  }

  WebKitWebContext* context = webkit_web_context_new();
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kScheme);
  webkit_web_context_register_uri_scheme(context, kScheme, &NativeWindow::OnScheme, this, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string runtime = protocol::RuntimeScript("native");
  // Injected at document start, so `bridge` exists before the page's own scripts run, and in the
  // top frame only.
  WebKitUserScript* script = webkit_user_script_new(runtime.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so that no message can arrive without a listener.
  g_signal_connect(content, "script-message-with-reply-received::bridge", G_CALLBACK(&NativeWindow::OnMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, nullptr);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  // The view holds its own references by now, so these two can be dropped.
  g_object_unref(context);
  g_object_unref(content);
  // Colours go from 0..255 to 0..1, so 27 becomes about 0.106; alpha is passed on as given.
  GdkRGBA background{options_.background.r / 255.0, options_.background.g / 255.0, options_.background.b / 255.0,
                     options_.background.a};
  webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&NativeWindow::OnDecidePolicy), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
  if (options_.min_width > 0 || options_.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options_.min_width;
    hints.min_height = options_.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(&NativeWindow::OnDelete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&NativeWindow::OnDestroy), this);

  webkit_web_view_load_uri(view_, kStartPage);
  gtk_widget_show_all(window_);

  std::thread startup;
  if (options_.on_startup) {
    // The hook has its own thread because it may call a dialog and wait for it, which works only
    // while this thread is running the loop.
    startup = std::thread([this] {
      try {
        options_.on_startup(*this);
      } catch (...) {
        // A start hook's fault must not take the window down.
      }
    });
  }
  gtk_main();
  // This must come before the waits below: a call or start hook blocked in RunSync is released
  // here with a refusal, and would otherwise keep Open waiting forever. on_shutdown therefore
  // already sees a closed window.
  CloseQueue();
  if (options_.on_shutdown) options_.on_shutdown(*this);
  {
    std::unique_lock lock(calls_mu_);
    calls_cv_.wait(lock, [&] { return calls_in_flight_ == 0; });
  }
  if (startup.joinable()) startup.join();
  // Let WebKit finish tearing the view down.
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
  return base::Ok();
}

}  // namespace

base::Status RunNative(const WindowOptions& options, const Bridge& bridge) {
  // Held by a shared pointer because hooks receive the window as a UiContext and may keep it; it
  // goes to Retire whether Open succeeded or failed.
  auto window = std::make_shared<NativeWindow>(options, bridge);
  auto status = window->Open();
  Retire(window);
  return status;
}

}  // namespace webview::internal
