/*
 * Both ends of the single-instance handshake over a local socket. A starting program calls
 * ActivateRunningInstance first and calls Listen only when that returns false, because Listen
 * removes an existing socket of the same name if it cannot bind. The listening side turns a
 * received request into the ActivationRequested signal.
 */
#include "app/single_instance.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace tl::app {
namespace {
constexpr int kConnectMs = 1000;
const QByteArray kActivate = "activate\n";
}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(name.isEmpty() ? DefaultName() : std::move(name)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::DefaultName() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists())
    return QDir(runtime).filePath(QStringLiteral("Marrowvane"));
  QString user;
  if (const passwd* entry = getpwuid(getuid())) user = QString::fromLocal8Bit(entry->pw_name);
  // A user without a passwd entry is named by number, so uid 1000 gives "Marrowvane-1000".
  if (user.isEmpty()) user = QString::number(getuid());
  return QStringLiteral("Marrowvane-") + user;
}

bool SingleInstance::ActivateRunningInstance() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kConnectMs)) return false;
  socket.write(kActivate);
  // Waits for the write because the caller may end right after this, before an event loop could
  // send it. The result depends on the connection alone, not on this wait.
  socket.waitForBytesWritten(kConnectMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::Listen() {
  server_ = new QLocalServer(this);
  // Must be set before listen(), which creates the socket with these access rights.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) {
    // A socket left behind by a program that did not end properly: nobody
    // answered on it (ActivateRunningInstance came first), so take it over.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      auto read = [this, client] {
        if (client->readAll().contains("activate")) emit ActivationRequested();
      };
      connect(client, &QLocalSocket::readyRead, this, read);
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      // Bytes that arrived before readyRead was connected raise no new signal, so they are read
      // here.
      if (client->bytesAvailable() > 0) read();
    }
  });
  return true;
}

}  // namespace tl::app
