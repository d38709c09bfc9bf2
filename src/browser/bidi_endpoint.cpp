/*
 * Drives a browser with JSON commands over a WebSocket, using one short session per call. Session
 * connects and starts the session in its constructor, Command sends a request and reads until the
 * answer with the same id arrives, and the destructor ends the session. When connecting or
 * starting fails, the socket is left empty and each further command returns nullopt, so the
 * endpoint's methods check command results and never the session itself.
 */
#include "browser/bidi_endpoint.h"

#include <nlohmann/json.hpp>

#include "browser/websocket_client.h"

namespace tl {

using nlohmann::json;

// One session: made on the first command, ended when the object goes.
class BidiEndpoint::Session {
 public:
  Session(int port, std::chrono::milliseconds timeout)
      : socket_(WebSocketClient::Open(port, "/session", timeout)) {
    // Dropping the socket here also keeps the destructor from ending a session that never began.
    if (socket_ && !Command("session.new", {{"capabilities", json::object()}})) socket_.reset();
  }
  ~Session() {
    // Command waits for the answer, and the socket is a member, so it closes only after this
    // exchange.
    if (socket_) Command("session.end", json::object());
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The command's result, or nullopt for an error or no answer.
  std::optional<json> Command(const std::string& method, const json& params) {
    if (!socket_) return std::nullopt;
    const int id = ++last_id_;
    if (!socket_->SendText(json{{"id", id}, {"method", method}, {"params", params}}.dump()))
      return std::nullopt;
    // Events may come in between; the answer carries the command's id.
    for (int messages = 0; messages < kMaxMessages; ++messages) {
      const auto text = socket_->ReceiveText();
      if (!text) return std::nullopt;
      const json answer = json::parse(*text, nullptr, false);
      // A message without an id reads as -1, which matches no command, as ids count up from 1.
      // Text that does not parse is no object and is passed over too.
      if (!answer.is_object() || answer.value("id", -1) != id) continue;
      if (answer.value("type", "") != "success" || !answer.contains("result")) return std::nullopt;
      return answer.at("result");
    }
    return std::nullopt;
  }

  // The page starts loading `url`; its loading is not waited for.
  bool Navigate(const std::string& context, const std::string& url) {
    return Command("browsingContext.navigate",
                   {{"context", context}, {"url", url}, {"wait", "none"}})
        .has_value();
  }

  // A string that the page's script gives back, or "".
  std::string Evaluate(const std::string& context, const std::string& expression) {
    const auto result = Command(
        "script.evaluate",
        {{"expression", expression}, {"target", {{"context", context}}}, {"awaitPromise", false}});
    if (!result || !result->contains("result")) return "";
    // Two results are nested: the command's own, and inside it the script's value as an object
    // with a type and a value. Anything but a string gives "".
    const json& value = result->at("result");
    return value.is_object() && value.value("type", "") == "string" ? value.value("value", "") : "";
  }

 private:
  // Bounds the wait for one answer, which a steady stream of events could otherwise prolong
  // without end.
  static constexpr int kMaxMessages = 1000;
  std::optional<WebSocketClient> socket_;
  int last_id_ = 0;
};

bool BidiEndpoint::Answers() const {
  return WebSocketClient::Open(port_, "/session", timeout_).has_value();
}

std::optional<BrowserPage> BidiEndpoint::CurrentPage() const {
  Session session(port_, timeout_);
  // Depth 0 asks for the top-level contexts only, without the frames inside them.
  const auto tree = session.Command("browsingContext.getTree", {{"maxDepth", 0}});
  if (!tree || !tree->contains("contexts") || !tree->at("contexts").is_array()) return std::nullopt;
  std::optional<BrowserPage> first;
  for (const json& context : tree->at("contexts")) {
    if (!context.is_object()) continue;
    BrowserPage page{context.value("context", ""), context.value("url", ""), ""};
    if (page.id.empty()) continue;
    const bool visible = session.Evaluate(page.id, "document.visibilityState") == "visible";
    // With tabs A and B hidden and C visible, A is remembered, B is skipped without asking for its
    // title, and C is returned. If C were hidden too, A would be the answer.
    if (!visible && first) continue;
    page.title = session.Evaluate(page.id, "document.title");
    if (visible) return page;
    first = page;
  }
  return first;
}

std::optional<BrowserPage> BidiEndpoint::OpenPage(const std::string& url) const {
  Session session(port_, timeout_);
  const auto made = session.Command("browsingContext.create", {{"type", "tab"}});
  if (!made || !made->contains("context") || !made->at("context").is_string()) return std::nullopt;
  const std::string context = made->at("context").get<std::string>();
  if (!session.Navigate(context, url)) return std::nullopt;
  // The title stays empty because the page has only begun to load.
  return BrowserPage{context, url, ""};
}

bool BidiEndpoint::Navigate(const std::string& id, const std::string& url) const {
  Session session(port_, timeout_);
  return session.Navigate(id, url);
}

bool BidiEndpoint::ActivatePage(const std::string& id) const {
  Session session(port_, timeout_);
  return session.Command("browsingContext.activate", {{"context", id}}).has_value();
}

}  // namespace tl
