// One desktop program per user: the first one listens on a local socket
// named after the window class "Marrowvane" in the user's runtime directory;
// a second start connects, asks the first to come forward and ends before
// it touches any file.
//
// Threads: the GUI thread.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tl::app {

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  // `name` overrides the socket's name or path (tests); empty gives
  // DefaultName().
  explicit SingleInstance(QString name = QString(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when another instance answered and was asked to come forward.
  bool ActivateRunningInstance();
  // Starts listening; false when the name cannot be taken.
  bool Listen();

  // $XDG_RUNTIME_DIR/Marrowvane, or the user's name in the system's
  // temporary directory when there is no runtime directory.
  static QString DefaultName();
  const QString& name() const { return name_; }

 signals:
  void ActivationRequested();

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
};

}  // namespace tl::app
