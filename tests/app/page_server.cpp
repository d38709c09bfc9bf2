/*
 * Serves canned pages to the tests over real loopback sockets, driven by signals on the event
 * loop. Bytes gather per socket until a request header is complete; the request is then answered
 * or put on the held list, and a release answers the matching held ones. Each answer closes its
 * connection, so a socket carries one request.
 */
#include "page_server.h"

namespace tl::app::test {

PageServer::PageServer() {
  // No port is given, so the system picks a free one, which Location() reads back.
  server_.listen(QHostAddress::LocalHost);
  QObject::connect(&server_, &QTcpServer::newConnection, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
        buffers_.remove(socket);
        socket->deleteLater();
      });
    }
  });
}

PageServer::~PageServer() {
  for (const Pending& request : held_) request.socket->abort();
  held_.clear();
  server_.close();
}

std::string PageServer::Location(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
}

void PageServer::Hold(const QByteArray& path) {
  if (path.isEmpty())
    hold_all_ = true;
  else
    hold_paths_.append(path);
}

void PageServer::Release(const QByteArray& path) {
  if (path.isEmpty()) {
    hold_all_ = false;
    hold_paths_.clear();
  } else {
    // This does not lift a hold on all paths: held requests for the path are answered, but later
    // ones are held again.
    hold_paths_.removeAll(path);
  }
  std::vector<Pending> waiting;
  // The list is emptied first, so that requests still to be held can go back into it during the
  // loop.
  waiting.swap(held_);
  for (const Pending& request : waiting) {
    if (path.isEmpty() || request.path == path)
      Answer(request);
    else
      held_.push_back(request);
  }
}

void PageServer::Read(QTcpSocket* socket) {
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  // A header may arrive in pieces; nothing is parsed before its closing blank line.
  if (!buffer.contains("\r\n\r\n")) return;
  const QList<QByteArray> words = buffer.left(buffer.indexOf("\r\n")).split(' ');
  buffer.clear();
  ++requests_;
  Pending request{socket, words.value(0), words.value(1)};
  if (hold_all_ || hold_paths_.contains(request.path))
    held_.push_back(request);
  else
    Answer(request);
}

void PageServer::Answer(const Pending& request) {
  QTcpSocket* socket = request.socket;
  if (socket->state() != QAbstractSocket::ConnectedState) return;
  const auto page = pages_.find(request.path);
  if (page == pages_.end()) {
    socket->write("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n");
  } else {
    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                  QByteArray::number(page->size()) + "\r\n\r\n");
    if (request.method != "HEAD") socket->write(*page);
  }
  socket->flush();
  socket->disconnectFromHost();
}

}  // namespace tl::app::test
